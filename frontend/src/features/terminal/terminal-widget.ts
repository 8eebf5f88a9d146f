import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";

export const terminalBackground = "#0b0b0b";

// The widget as the terminal view shows it. A scroll-back above zero makes the fit keep 14 px
// for the scroll bar.
export const terminalOptions = {
  fontFamily: "monospace",
  fontSize: 13,
  cursorStyle: "block",
  cursorBlink: true,
  theme: { background: terminalBackground, foreground: "#ffffff" },
  scrollback: 1000,
  cols: 80,
  rows: 24,
} as const;

export function createTerminal(): { term: Terminal; fit: FitAddon } {
  const term = new Terminal({ ...terminalOptions, theme: { ...terminalOptions.theme } });
  const fit = new FitAddon();
  term.loadAddon(fit);
  return { term, fit };
}

// Columns and rows for the box the widget sits in: its inner width less the scroll bar, and its
// inner height, each divided by the character cell and rounded down, at least 2 by 1. A widget
// that cannot be measured keeps its size.
export function fitTerminal(fit: FitAddon): void {
  try {
    fit.fit();
  } catch {
    // Not laid out (yet): the next resize tries again.
  }
}

export const openFailureLine = "[unable to open terminal — is the device connected?]";

export function writeOpenFailure(term: Pick<Terminal, "write">): void {
  term.write(`\r\n\x1b[31m${openFailureLine}\x1b[0m\r\n`);
}
