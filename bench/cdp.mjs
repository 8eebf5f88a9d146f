// Debian's headless chromium driven over its DevTools pipe with only what the page benches need.
// A test driver watches the page's network, and then every server-sent event the page receives is
// also copied to the driver (tens of MB in a terminal bench) on the page's own main thread; here
// no network events are asked for, so the page runs as it does for a user.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Key presses as the browser's input pipeline receives them (modifiers: 2 Ctrl, 8 Shift).
const keys = {
  Enter: { key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" },
  "Control+Shift+H": { key: "H", code: "KeyH", windowsVirtualKeyCode: 72, modifiers: 10 },
};

function connection(child) {
  let nextId = 1;
  let buffered = "";
  const pending = new Map();
  const listeners = new Map();
  child.stdio[4].on("data", (chunk) => {
    buffered += chunk;
    for (let end; (end = buffered.indexOf("\0")) >= 0; ) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const waiting = pending.get(message.id);
      if (waiting) {
        pending.delete(message.id);
        if (message.error) waiting.fail(new Error(`${waiting.method}: ${message.error.message}`));
        else waiting.done(message.result);
      } else {
        for (const listener of listeners.get(`${message.sessionId ?? ""}/${message.method}`) ?? []) listener(message.params);
      }
    }
  });
  return {
    send(method, params = {}, sessionId = undefined) {
      const id = nextId++;
      child.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
      return new Promise((done, fail) => pending.set(id, { method, done, fail }));
    },
    on(method, listener, sessionId = undefined) {
      const key = `${sessionId ?? ""}/${method}`;
      listeners.set(key, [...(listeners.get(key) ?? []), listener]);
    },
  };
}

function pageOf(cdp, sessionId) {
  const send = (method, params) => cdp.send(method, params, sessionId);
  // fn runs in the page with args; its (awaited) result comes back as JSON.
  const evaluate = async (fn, ...args) => {
    const { result, exceptionDetails } = await send("Runtime.evaluate", {
      expression: `(${fn})(...${JSON.stringify(args)})`,
      awaitPromise: true,
      returnByValue: true,
    });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  };
  // Resolves once fn's result in the page is truthy (with it, unless it is an object), polled.
  const waitFor = (fn, arg, timeoutMs) =>
    evaluate(
      async (source, a, timeout) => {
        const check = (0, eval)(`(${source})`);
        const until = performance.now() + timeout;
        for (;;) {
          const value = check(a);
          if (value) return typeof value === "object" ? true : value;
          if (performance.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${source}`);
          await new Promise((r) => setTimeout(r, 50));
        }
      },
      String(fn),
      arg,
      timeoutMs,
    );
  return {
    send,
    on: (method, listener) => cdp.on(method, listener, sessionId),
    evaluate,
    waitFor,
    // A real mouse click in the middle of the element fn finds (waited for).
    async click(fn, arg, timeoutMs = 30_000) {
      await waitFor(fn, arg, timeoutMs);
      const { x, y } = await evaluate(
        (source, a) => {
          const el = (0, eval)(`(${source})`)(a);
          el.scrollIntoView({ block: "center" });
          const r = el.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        },
        String(fn),
        arg,
      );
      for (const type of ["mouseMoved", "mousePressed", "mouseReleased"]) {
        await send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
      }
    },
    type: (text) => send("Input.insertText", { text }),
    async press(name) {
      const { text, ...key } = keys[name];
      await send("Input.dispatchKeyEvent", { type: text ? "keyDown" : "rawKeyDown", text, ...key });
      await send("Input.dispatchKeyEvent", { type: "keyUp", ...key });
    },
  };
}

// chromium with a page of the given size at url. close() ends it.
export async function openChromium(url, { width, height }, args = []) {
  const profile = mkdtempSync(join(tmpdir(), "fixdesk-bench-chromium-"));
  const child = spawn(
    "/usr/bin/chromium",
    ["--headless", "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--no-sandbox", "--disable-gpu",
      "--no-first-run", "--disable-background-networking", "--hide-scrollbars", ...args, "about:blank"],
    { stdio: ["ignore", "ignore", "ignore", "pipe", "pipe"] },
  );
  const exited = new Promise((done) => child.once("exit", done));
  const cdp = connection(child);
  const { targetId } = await cdp.send("Target.createTarget", { url: "about:blank" });
  const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: true });
  const page = pageOf(cdp, sessionId);
  await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor: 1, mobile: false });
  await page.send("Page.navigate", { url });
  return {
    browser: cdp,
    page,
    close: async () => {
      await cdp.send("Browser.close").catch(() => undefined);
      await exited;
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
