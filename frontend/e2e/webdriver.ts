import { spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";
import { exitOf, fixdeskBin } from "./fixdesk";

// The real window under Xvfb, driven through WebKitWebDriver. The driver listens on IPv4 loopback:
// the test bed's namespaces have no IPv6.

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const address = probe.address();
      probe.close(() => done(typeof address === "object" && address ? address.port : 0));
    });
  });
}

export interface WindowSession {
  // A WebDriver command of this session: path is below /session/{id}.
  wd<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
  run<T>(script: string, args?: unknown[]): Promise<T>;
  runAsync<T>(script: string, args?: unknown[]): Promise<T>;
  // The first element the XPath finds, waited for up to the session's implicit wait.
  find(xpath: string): Promise<string>;
  click(xpath: string): Promise<void>;
  // Resolves once the page's text holds text; rejects after timeoutMs.
  waitForText(text: string, timeoutMs: number): Promise<void>;
  // The window's content as PNG bytes.
  screenshot(): Promise<Buffer>;
  close(): Promise<void>;
}

// Starts the driver and opens fixdesk's window; env reaches the program through the driver.
export async function openWindow(env: NodeJS.ProcessEnv = {}): Promise<WindowSession> {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, GSETTINGS_BACKEND: "memory", ...env },
    stdio: "ignore",
  });
  let session = "";
  const wd = async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const res = await fetch(`${base}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = (await res.json()) as { value: T };
    if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
    return json.value;
  };
  const close = async () => {
    if (session) await wd("DELETE", `/session/${session}`);
    driver.kill("SIGTERM");
    await exitOf(driver);
  };
  try {
    // The driver says nothing when it listens: ask until it answers, for at most 10 s.
    for (let i = 0; ; ++i) {
      const up = await fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      );
      if (up) break;
      if (i === 200) throw new Error("WebKitWebDriver did not start");
      await delay(50);
    }
    const created = await wd<{ sessionId: string }>("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary: fixdeskBin, args: ["--automation"] } },
      },
    });
    session = created.sessionId;
    await wd("POST", `/session/${session}/timeouts`, { implicit: 10_000, script: 10_000 });
  } catch (err) {
    await close();
    throw err;
  }
  const at = (path: string) => `/session/${session}${path}`;
  const find = async (xpath: string): Promise<string> => {
    const found = await wd<Record<string, string>>("POST", at("/element"), { using: "xpath", value: xpath });
    return Object.values(found)[0] ?? "";
  };
  return {
    wd: (method, path, body) => wd(method, at(path), body),
    run: (script, args = []) => wd("POST", at("/execute/sync"), { script, args }),
    runAsync: (script, args = []) => wd("POST", at("/execute/async"), { script, args }),
    find,
    click: async (xpath) => {
      await wd("POST", at(`/element/${await find(xpath)}/click`), {});
    },
    waitForText: async (text, timeoutMs) => {
      const deadline = Date.now() + timeoutMs;
      while (!(await wd<boolean>("POST", at("/execute/sync"), {
        script: "return document.body.innerText.includes(arguments[0])",
        args: [text],
      }))) {
        if (Date.now() > deadline) {
          const shown = await wd<string>("POST", at("/execute/sync"), { script: "return document.body.innerText", args: [] });
          throw new Error(`the window never showed ${JSON.stringify(text)}; it shows:\n${shown}`);
        }
        await delay(100);
      }
    },
    screenshot: async () => Buffer.from(await wd<string>("GET", at("/screenshot")), "base64"),
    close,
  };
}
