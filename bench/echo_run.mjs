// Runs inside the bed's PC namespace under Xvfb (bench/echo.sh starts it): KEYS keys typed one at a
// time into the terminal of the real window, each timed in the page from its keydown event (the
// moment the input arrived) until the shell's echo of it is drawn (the first task after the frame in
// which the widget put it on screen); then the same through OpenSSH's `ssh -tt` in a pseudo-terminal
// to the same appliance (bench/echo_ssh.py). Prints the percentiles of both; last line
// echo_p50_ms=… echo_p99_ms=… ssh_echo_p99_ms=….
//
// Usage: node echo_run.mjs FIXDESK KEYS ADDRESS ADMIN_PASSWORD

import { execFileSync } from "node:child_process";
import { openServiceTerminal } from "./service_window.mjs";

const [program, keysArg, address, adminPassword] = process.argv.slice(2);
const count = Number(keysArg ?? 200);
const letters = "abcdefghijklmnopqrstuvwxyz";
const lineKeys = 40;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const figures = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return { p50: percentile(sorted, 50), p99: percentile(sorted, 99) };
};

async function windowEchoes() {
  const { win, input } = await openServiceTerminal(program, adminPassword);
  try {
    const times = [];
    let line = "";
    for (let i = 0; i < count; i++) {
      // Less than a line (no wrap moves the rows), then Ctrl+U clears it for the shell: nothing is
      // ever run.
      if (i > 0 && i % lineKeys === 0) {
        await win.chord("\uE009", "u");
        const cleared = "return !document.querySelector('.xterm-rows').textContent.includes(arguments[0])";
        while (!(await win.run(cleared, [line.slice(-10)]))) await new Promise((done) => setTimeout(done, 10));
        line = "";
      }
      const letter = letters[i % letters.length];
      line += letter;
      await win.run(
        `const letter = arguments[0];
         const rows = document.querySelector('.xterm-rows');
         const before = rows.textContent.split(letter).length;
         window.__echo = new Promise((resolve) => {
           let typed = 0;
           document.addEventListener('keydown', (e) => (typed = e.timeStamp), { capture: true, once: true });
           new MutationObserver((_, observer) => {
             if (!typed || rows.textContent.split(letter).length <= before) return;
             observer.disconnect();
             // The widget draws in an animation-frame callback: a task posted from there runs once
             // that frame is painted. A timer, not a message channel: this engine sends a channel's
             // messages through another process, a round trip of several milliseconds.
             setTimeout(() => resolve(performance.now() - typed), 0);
           }).observe(rows, { childList: true, subtree: true, characterData: true });
         });`,
        [letter],
      );
      await win.type(input, letter);
      times.push(await win.runAsync("arguments[arguments.length - 1](window.__echo)"));
    }
    await win.chord("\uE009", "u");
    return times;
  } finally {
    await win.close();
  }
}

const window = figures(await windowEchoes());
const ssh = JSON.parse(
  execFileSync("python3", [new URL("./echo_ssh.py", import.meta.url).pathname, address, adminPassword, String(count)], {
    encoding: "utf8",
  }),
);
const sshFigures = figures(ssh);
const round = (x) => x.toFixed(1);
console.log(`window: ${count} keys, echo p50 ${round(window.p50)} ms, p99 ${round(window.p99)} ms`);
console.log(`ssh -tt: ${count} keys, echo p50 ${round(sshFigures.p50)} ms, p99 ${round(sshFigures.p99)} ms`);
console.log(`echo_p50_ms=${round(window.p50)} echo_p99_ms=${round(window.p99)} ssh_echo_p99_ms=${round(sshFigures.p99)}`);
