// Runs inside the bed's PC namespace (bench/terminal.sh starts it): `cat` of a text file of SIZE_MB
// in the terminal view of the real program's page (Debian's headless chromium), timed in the page
// from the Enter key to the output of the `echo` that follows the cat; then the same bytes written
// from a string in the same page into a second xterm.js of the same size and settings, timed until
// the widget has taken them and drawn a frame. Prints both rates and their ratio.
//
// Usage: node terminal_run.mjs FIXDESK SIZE_MB

import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { byRole, lan, openServicePage } from "./service_page.mjs";

const require = createRequire(new URL("../frontend/package.json", import.meta.url));
const [program, sizeArg] = process.argv.slice(2);
const bytes = Number(sizeArg ?? 20) * 1024 * 1024;
const file = "/tmp/fixdesk-bench-terminal.txt";
const mark = "TERMINAL-BENCH-DONE";

// Printable lines of 80 characters, numbered, SIZE bytes in all.
function text() {
  const lines = [];
  for (let n = 0, size = 0; size < bytes; n++, size += 81) lines.push(`${String(n).padStart(9, "0")} ${"abcdefghijklmnopqrstuvwxyz0123456789".repeat(2).slice(0, 70)}`);
  return `${lines.join("\n")}\n`;
}

async function main() {
  const content = text();
  writeFileSync(file, content, { mode: 0o644 });
  lan("ctl", "1", JSON.stringify({ journal_rate: 0 }));
  const { page, close } = await openServicePage(program);
  try {
    await page.click(byRole, { role: "tab", name: "Terminal" });
    await page.waitFor(() => document.querySelector(".xterm-rows")?.textContent?.includes("$"), null, 20_000);
    // The echo's own command line reads differently from its output.
    await page.type(`cat ${file}; echo ${mark.slice(0, 8)}""${mark.slice(8)}`);
    // Installed before Enter is pressed; the timing is read after.
    await page.evaluate((m) => {
      window.__terminalBench = new Promise((resolve) => {
        let start = 0;
        document.addEventListener("keydown", (e) => e.key === "Enter" && (start ||= performance.now()), true);
        const rowsEl = document.querySelector(".xterm-rows");
        new MutationObserver((_, observer) => {
          if (start && rowsEl.textContent.includes(m)) {
            observer.disconnect();
            resolve(performance.now() - start);
          }
        }).observe(rowsEl, { childList: true, subtree: true, characterData: true });
      });
    }, mark);
    await page.press("Enter");
    const viewMs = await page.evaluate(() => window.__terminalBench);

    for (const lib of ["@xterm/xterm/lib/xterm.js", "@xterm/addon-fit/lib/addon-fit.js"]) {
      await page.send("Runtime.evaluate", { expression: readFileSync(require.resolve(lib), "utf8") });
    }
    const localMs = await page.evaluate(async (data) => {
      const box = document.querySelector("[data-testid=terminal]");
      const host = document.createElement("div");
      host.style.cssText = `position:fixed;left:0;top:0;width:${box.clientWidth}px;height:${box.clientHeight}px`;
      document.body.append(host);
      const term = new window.Terminal({
        fontFamily: "monospace", fontSize: 13, cursorStyle: "block", cursorBlink: true,
        theme: { background: "#0b0b0b", foreground: "#ffffff" }, scrollback: 1000, cols: 80, rows: 24,
      });
      const fit = new window.FitAddon.FitAddon();
      term.loadAddon(fit);
      term.open(host);
      fit.fit();
      const bytes = new TextEncoder().encode(data);
      const start = performance.now();
      await new Promise((resolve) => term.write(bytes, resolve));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now() - start;
    }, content);

    const mb = bytes / 1e6;
    const viewRate = mb / (viewMs / 1000);
    const localRate = mb / (localMs / 1000);
    console.log(`terminal view: ${mb.toFixed(1)} MB in ${(viewMs / 1000).toFixed(2)} s, ${viewRate.toFixed(1)} MB/s`);
    console.log(`xterm.js from a string: ${(localMs / 1000).toFixed(2)} s, ${localRate.toFixed(1)} MB/s`);
    console.log(`terminal_view_mb_s=${viewRate.toFixed(1)} local_mb_s=${localRate.toFixed(1)}`);
    console.log(`terminal_ratio=${(viewRate / localRate).toFixed(2)}`);
  } finally {
    await close();
    lan("ctl", "1", JSON.stringify({ journal_rate: 1 }));
    rmSync(file, { force: true });
  }
}

await main();
