import { expect } from "vitest";

// A technician's round done with the keyboard alone, the same in chromium and in the window: from the
// list to a device, a recovery confirmed and its outcome told, the live logs, and the terminal with
// the way into it and out of it again.

// The appliance's timings for the round: a quick recovery that keeps its address.
export const quickRecovery = JSON.stringify({ return_address: "", step_ms: 300, settle_ms: 500, reboot_ms: 1500 });

export interface Focused {
  tag: string;
  role: string;
  label: string;
  text: string;
  selected: string;
  inTerminal: boolean;
  // The heading of the dialog the focus is in, if any.
  dialog: string;
}

// What the flow needs of a browser.
export interface KeyboardDriver {
  // A key or a chord such as "Control+Shift+X" (Playwright's key names).
  press(chord: string): Promise<void>;
  type(text: string): Promise<void>;
  // Runs a function body in the page and gives back what it returns.
  run<T>(body: string): Promise<T>;
  // Told each screen the round reaches (the device list, a device page, the terminal).
  reached?(screen: string): Promise<void>;
}

const focusedScript = `
  const e = document.activeElement ?? document.body;
  const dialog = e.closest('[role=dialog],[role=alertdialog]');
  return {
    tag: e.tagName.toLowerCase(),
    role: e.getAttribute('role') ?? '',
    label: e.getAttribute('aria-label') ?? '',
    text: (e.innerText ?? e.textContent ?? '').trim().slice(0, 120),
    selected: e.getAttribute('aria-selected') ?? '',
    inTerminal: e.classList.contains('xterm-helper-textarea'),
    dialog: dialog?.querySelector('h2')?.textContent ?? '',
  };`;

export function focused(d: KeyboardDriver): Promise<Focused> {
  return d.run<Focused>(focusedScript);
}

// Waits until the page's function body returns true.
export async function until(d: KeyboardDriver, body: string, timeoutMs: number): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await d.run<boolean>(body))) {
    if (Date.now() > deadline) throw new Error(`never true in the page: ${body}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

const textShown = (text: string) => `return document.body.innerText.includes(${JSON.stringify(text)})`;

// Tabs forward until the focus is where wanted; fails naming every stop on the way.
export async function tabTo(d: KeyboardDriver, wanted: (f: Focused) => boolean, what: string, key = "Tab") {
  const stops: string[] = [];
  for (let i = 0; i < 80; ++i) {
    await d.press(key);
    const f = await focused(d);
    if (wanted(f)) return;
    stops.push(`${f.tag}[${f.role}] ${f.label || f.text}`);
  }
  throw new Error(`${key} never reached ${what}; it stopped at: ${stops.join(" | ")}`);
}

const button = (text: string) => (f: Focused) => f.tag === "button" && f.text === text;
const tab = (text: string) => (f: Focused) => f.role === "tab" && f.text === text;

// The flow on the device with this serial, listed by the page already open on the device list.
export async function keyboardRound(d: KeyboardDriver, serial: string): Promise<void> {
  await until(d, textShown(serial), 30_000);
  await d.reached?.("device-list");
  // The card's button, named after the model and serial.
  await tabTo(d, (f) => f.tag === "button" && f.label.endsWith(`, ${serial}`), `the card of ${serial}`);
  await d.press("Enter");
  await until(d, textShown(`Serial ${serial} ·`), 10_000);
  // A route change hands the focus to the new page's heading.
  await until(d, `return /^h[1-6]$/.test(document.activeElement?.tagName.toLowerCase() ?? '')`, 5_000);
  await until(d, textShown("VFTool version"), 20_000);
  await d.reached?.("device-page");

  await tabTo(d, button("Recover"), "Recover");
  await d.press("Enter");
  await until(d, `return document.activeElement?.closest('[role=dialog]') !== null`, 5_000);
  expect((await focused(d)).dialog).toBe("Recover device");
  await tabTo(d, button("Continue"), "Continue in the recover dialog");
  await d.press("Enter");
  await tabTo(d, button("Start recovery"), "Start recovery");
  await d.press("Enter");
  // The outcome is told by a live region.
  await until(
    d,
    `return [...document.querySelectorAll('[role=status],[role=alert],[aria-live=polite],[aria-live=assertive]')]
       .some((r) => r.textContent.includes('Recovery finished.'))`,
    60_000,
  );

  // Service mode, for the live logs and the terminal.
  if (!(await d.run<boolean>(`return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent === 'Logs')`))) {
    await d.press("Control+Shift+H");
    await until(d, `return document.activeElement?.getAttribute('type') === 'password'`, 5_000);
    await d.type("velorin-service");
    await d.press("Enter");
  }
  await until(d, `return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent === 'Logs' && !t.disabled)`, 20_000);

  // Into the tabs at the selected one; arrowing moves between tabs without opening them.
  await tabTo(d, (f) => f.role === "tab", "the tabs");
  await tabTo(d, tab("Logs"), "the Logs tab", "ArrowRight");
  expect((await focused(d)).selected).toBe("false");
  expect(await d.run<boolean>(textShown("lines"))).toBe(false);
  await d.press("Enter");
  await until(d, `return Number(/(\\d+) lines/.exec(document.body.innerText)?.[1] ?? 0) >= 1`, 20_000);

  await tabTo(d, tab("Terminal"), "the Terminal tab", "ArrowRight");
  await d.press("Enter");
  await until(d, `return document.activeElement?.classList.contains('xterm-helper-textarea') ?? false`, 10_000);
  await until(d, `return document.querySelector('.xterm-rows')?.textContent.includes('$') ?? false`, 20_000);
  await d.type("echo kb-$((6*7))");
  await d.press("Enter");
  await until(d, `return document.querySelector('.xterm-rows')?.textContent.includes('kb-42') ?? false`, 10_000);
  await d.reached?.("terminal");
  // Tab and Escape belong to the shell.
  await d.press("Tab");
  await d.press("Escape");
  expect((await focused(d)).inTerminal).toBe(true);
  // The one chord out: the focus lands on the terminal's frame, and Tab goes on (the frame is the
  // page's last stop: past the end of the document).
  await d.press("Control+Shift+X");
  expect(await focused(d)).toMatchObject({ role: "group", label: "Terminal", inTerminal: false });
  await d.press("Tab");
  expect(await focused(d)).toMatchObject({ inTerminal: false, label: "" });
  // And back in: to the frame, then Enter.
  await d.press("Shift+Tab");
  expect((await focused(d)).label).toBe("Terminal");
  await d.press("Enter");
  expect((await focused(d)).inTerminal).toBe(true);
}
