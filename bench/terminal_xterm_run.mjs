// Runs inside the bed's PC namespace under Xvfb (bench/terminal.sh starts it): `cat` of a text file
// of SIZE_MB on appliance 1, once in the terminal view of the real window (timed in the page from
// the Enter key until the echo after the cat is on screen) and once through OpenSSH's `ssh -tt` in
// xterm on the same display (timed from the appliance's start of the cat until ssh has ended in
// xterm, whose terminal has then taken every byte). Prints terminal_vs_xterm= (xterm's time over
// the window's: above 1 the window is the quicker).
//
// Usage: node terminal_xterm_run.mjs FIXDESK SIZE_MB ADDRESS ADMIN_PASSWORD

import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openServiceTerminal } from "./service_window.mjs";

const [program, sizeArg, address, adminPassword] = process.argv.slice(2);
const bytes = Number(sizeArg ?? 20) * 1024 * 1024;
const work = mkdtempSync(join(tmpdir(), "fixdesk-bench-xterm-"));
chmodSync(work, 0o755);
const file = join(work, "text.txt");
const mark = "TERMINAL-BENCH-DONE";

// Printable lines of 80 characters, numbered, SIZE bytes in all (as bench/terminal_run.mjs).
function text() {
  const lines = [];
  for (let n = 0, size = 0; size < bytes; n++, size += 81) lines.push(`${String(n).padStart(9, "0")} ${"abcdefghijklmnopqrstuvwxyz0123456789".repeat(2).slice(0, 70)}`);
  return `${lines.join("\n")}\n`;
}

async function inWindow() {
  const { win, input } = await openServiceTerminal(program, adminPassword);
  try {
    // The echo's own command line reads differently from its output.
    await win.type(input, `cat ${file}; echo ${mark.slice(0, 8)}""${mark.slice(8)}`);
    await win.run(
      `const mark = arguments[0];
       window.__cat = new Promise((resolve) => {
         let start = 0;
         document.addEventListener('keydown', (e) => e.key === 'Enter' && (start ||= e.timeStamp), true);
         const rows = document.querySelector('.xterm-rows');
         new MutationObserver((_, observer) => {
           if (!start || !rows.textContent.includes(mark)) return;
           observer.disconnect();
           const channel = new MessageChannel();
           channel.port1.onmessage = () => resolve(performance.now() - start);
           channel.port2.postMessage(0);
         }).observe(rows, { childList: true, subtree: true, characterData: true });
       });`,
      [mark],
    );
    await win.type(input, "\uE007");
    return await win.runAsync("arguments[arguments.length - 1](window.__cat)");
  } finally {
    await win.close();
  }
}

function inXterm() {
  const askpass = join(work, "askpass");
  writeFileSync(askpass, `#!/bin/sh\nprintf '%s\\n' '${adminPassword}'\n`, { mode: 0o700 });
  // Written by the appliance's account.
  writeFileSync(join(work, "start"), "");
  chmodSync(join(work, "start"), 0o666);
  const script =
    `ssh -tt -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no -o LogLevel=ERROR ` +
    `velorinadmin@${address} 'date +%s%N > ${work}/start; cat ${file}'; date +%s%N > ${work}/end`;
  execFileSync("xterm", ["-geometry", "120x40", "-e", "sh", "-c", script], {
    env: { ...process.env, SSH_ASKPASS: askpass, SSH_ASKPASS_REQUIRE: "force" },
    stdio: "ignore",
  });
  const ns = (name) => BigInt(readFileSync(join(work, name), "utf8").trim());
  return Number(ns("end") - ns("start")) / 1e6;
}

try {
  writeFileSync(file, text(), { mode: 0o644 });
  const windowMs = await inWindow();
  const xtermMs = inXterm();
  const mb = bytes / 1e6;
  console.log(`window's terminal view: ${mb.toFixed(1)} MB in ${(windowMs / 1000).toFixed(2)} s`);
  console.log(`xterm with ssh -tt: ${mb.toFixed(1)} MB in ${(xtermMs / 1000).toFixed(2)} s`);
  console.log(`window_cat_ms=${Math.round(windowMs)} xterm_cat_ms=${Math.round(xtermMs)} terminal_vs_xterm=${(xtermMs / windowMs).toFixed(2)}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
