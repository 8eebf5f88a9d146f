import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { createServer } from "node:net";
import { setTimeout as delay } from "node:timers/promises";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { exitOf, fixdeskBin } from "./fixdesk";

// Runs under Xvfb: the real window, driven through WebKitWebDriver.
let driver: ChildProcess;
let base: string;
let session = "";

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

async function wd<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await res.json()) as { value: T };
  if (!res.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}

const run = <T>(script: string, args: unknown[] = []) => wd<T>("POST", `/session/${session}/execute/sync`, { script, args });
const runAsync = <T>(script: string, args: unknown[] = []) =>
  wd<T>("POST", `/session/${session}/execute/async`, { script, args });

beforeAll(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  driver = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, GSETTINGS_BACKEND: "memory", WEBKIT_DISABLE_DMABUF_RENDERER: "1" },
    stdio: "ignore",
  });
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
  // The implicit wait lets this find wait for the page to be drawn.
  await wd("POST", `/session/${session}/element`, { using: "css selector", value: "header" });
});

afterAll(async () => {
  if (session) await wd("DELETE", `/session/${session}`);
  driver?.kill("SIGTERM");
  if (driver) await exitOf(driver);
});

describe("window", () => {
  it("opens as Velorin Fixdesk at 1100 × 800 on the embedded page", async () => {
    const info = execFileSync("xwininfo", ["-name", "Velorin Fixdesk"]).toString();
    expect(info).toMatch(/Width: 1100\b/);
    expect(info).toMatch(/Height: 800\b/);
    expect(await wd("GET", `/session/${session}/url`)).toBe("app://fixdesk/");
    expect(await wd("GET", `/session/${session}/title`)).toBe("fd_tmp");
  });

  it("shows the page frame", async () => {
    const header = await wd<Record<string, string>>("POST", `/session/${session}/element`, {
      using: "css selector",
      value: "header",
    });
    const id = Object.values(header)[0];
    expect(await wd("GET", `/session/${session}/element/${id}/text`)).toBe("Fixdesk");
    expect(await run("return getComputedStyle(document.querySelector('header')).backgroundColor")).toBe(
      "rgb(27, 38, 54)",
    );
    const logo = "document.querySelector('header img[alt=Velorin]')";
    await runAsync(`const done = arguments[0]; const img = ${logo}; img.complete ? done() : img.onload = () => done();`);
    expect(await run(`const img = ${logo}; return [img.naturalWidth, img.naturalHeight, img.height]`)).toEqual([
      372, 72, 24,
    ]);
  });

  it("answers bridge calls with the result or the error text", async () => {
    const call = (name: string, args: unknown[]) =>
      runAsync<string>(
        `const done = arguments[arguments.length - 1];
         window.webkit.messageHandlers.bridge.postMessage(JSON.stringify({ name: arguments[0], args: arguments[1] }))
           .then((r) => done("ok " + r), (e) => done("error " + (e && e.message !== undefined ? e.message : e)));`,
        [name, args],
      );
    expect(await call("CheckPassword", ["not the password"])).toBe("ok false");
    expect(await call("ListDevices", [])).toBe("ok []");
    expect(await call("NoSuchOperation", [])).toBe('error unknown operation "NoSuchOperation"');
  });
});
