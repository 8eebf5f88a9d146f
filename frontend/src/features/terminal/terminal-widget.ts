import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { Terminal, type ITheme } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";

// The widget as the terminal view shows it. A scroll-back above zero makes the fit keep 14 px
// for the scroll bar.
export const terminalOptions = {
  fontFamily: "monospace",
  fontSize: 13,
  cursorStyle: "block",
  cursorBlink: true,
  scrollback: 1000,
  cols: 80,
  rows: 24,
} as const;

const ansi = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"] as const;
const capitalised = (name: string) => `${name[0]?.toUpperCase() ?? ""}${name.slice(1)}`;

// The widget's colours and the theme's variables that give them.
const themeVariables: [keyof ITheme, string][] = [
  ["background", "--terminal-background"],
  ["foreground", "--terminal-foreground"],
  ["cursor", "--terminal-cursor"],
  ["selectionBackground", "--terminal-selection"],
  ...ansi.map((c): [keyof ITheme, string] => [c, `--terminal-${c}`]),
  ...ansi.map((c): [keyof ITheme, string] => [`bright${capitalised(c)}` as keyof ITheme, `--terminal-bright-${c}`]),
];

// The page's theme as the widget's colours; a colour the theme leaves unset is the widget's own.
export function terminalTheme(style: Pick<CSSStyleDeclaration, "getPropertyValue">): ITheme {
  const theme: Record<string, string> = {};
  for (const [key, variable] of themeVariables) {
    const value = style.getPropertyValue(variable).trim();
    if (value) theme[key] = value;
  }
  return theme;
}

export function createTerminal(theme: ITheme, fontSize: number): { term: Terminal; fit: FitAddon; search: SearchAddon } {
  const term = new Terminal({ ...terminalOptions, fontSize, theme });
  const fit = new FitAddon();
  const search = new SearchAddon();
  term.loadAddon(fit);
  term.loadAddon(search);
  return { term, fit, search };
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
