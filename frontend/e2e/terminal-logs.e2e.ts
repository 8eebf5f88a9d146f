import { execFileSync, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { basename, join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { expectNoSeriousViolations } from "./axe";
import { applianceUserEnv, lanScript, net, prefix } from "./bed";
import { exitOf, openChromium, serve, tempDir } from "./fixdesk";

// The terminal, the live journal and the log bundle against a simulated appliance, inside the test
// bed's PC namespace (scripts/lan exec). Nothing of the appliance is changed. With
// FIXDESK_SCREENSHOTS set to a folder, the terminal and the live logs are photographed into it.
const shots = process.env.FIXDESK_SCREENSHOTS ?? "";
const servicePassword = "velorin-service"; // the shipped default
const token = "e2e-terminal-logs-token";
const serial = "SN-0001";
const applianceNs = `${prefix}a1`;

// The appliance's own view of things, read inside its namespace.
const journal = () =>
  execFileSync("ip", ["netns", "exec", applianceNs, "curl", "-sS", "--noproxy", "*", "http://127.0.0.1:12299/journal?lines=-1"], {
    encoding: "utf8",
  });
const bundleOnAppliance = (name: string) => readFileSync(join("/run/fixdesk-lan", prefix, applianceNs, "logs", name));

// The program's event stream as the page gets it: the names of all events so far.
function watchEvents(origin: string) {
  const names: string[] = [];
  const abort = new AbortController();
  void (async () => {
    const res = await fetch(`${origin}/api/events?token=${token}`, { signal: abort.signal });
    const decoder = new TextDecoder();
    let text = "";
    for await (const chunk of res.body as unknown as AsyncIterable<Uint8Array>) {
      text += decoder.decode(chunk, { stream: true });
      for (const match of text.matchAll(/^event: (\S+)$/gm)) names.push(match[1] ?? "");
      text = text.slice(text.lastIndexOf("\n") + 1);
    }
  })().catch(() => undefined);
  return {
    seen: (start: string) => expect.poll(() => names.find((n) => n.startsWith(start)), { timeout: 10_000 }).toBeTruthy(),
    close: () => abort.abort(),
  };
}

// The machine may be busy: answers from the appliance get this long.
const patient = { timeout: 10_000 };

const dirs: string[] = [];
let saves = "";
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;
let events: ReturnType<typeof watchEvents>;

const screenRows = async () =>
  (await page.locator(".xterm-rows > div").allTextContents()).map((row) => row.replace(/\u00a0/g, " ").trimEnd());

async function typeInTerminal(line: string): Promise<void> {
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
}

// The terminal's size as the device sees it, marked so that an earlier answer cannot be taken.
let sizeQueries = 0;
async function sttySize(): Promise<[number, number]> {
  const mark = `size${++sizeQueries}`;
  await typeInTerminal(`stty size | sed 's/^/${mark} /'`);
  let size: [number, number] = [0, 0];
  await expect
    .poll(async () => {
      const found = (await screenRows()).map((r) => new RegExp(`^${mark} (\\d+) (\\d+)$`).exec(r)).find((m) => m);
      if (found) size = [Number(found[1]), Number(found[2])];
      return found !== undefined;
    }, patient)
    .toBe(true);
  return size;
}

const drawnCount = async () => Number((/^(\d+) lines/.exec(await page.getByText(/^\d+ lines/).innerText()) ?? [])[1]);

// Browser mode never replaces a file: a second save of the same name is numbered.
async function savedLog(name: string): Promise<string> {
  const file = join(saves, name);
  let text = "";
  await expect
    .poll(() => {
      if (!existsSync(file)) return false;
      text = readFileSync(file, "utf8");
      return text !== "";
    }, patient)
    .toBe(true);
  return text;
}

describe.skipIf(!net || !lanScript)("terminal, live logs and log bundle with a simulated appliance", () => {
  beforeAll(async () => {
    const config = tempDir("config");
    dirs.push(config);
    const env = { ...applianceUserEnv(config), FIXDESK_TOKEN: "" };
    const before = dirs.length;
    ({ server, url } = await serve(token, env, dirs));
    saves = dirs[before] ?? "";
    events = watchEvents(url.origin);
    ({ context, page } = await openChromium(dirs));
    await page.setViewportSize({ width: 1200, height: 800 });
  });

  afterAll(async () => {
    events?.close();
    await context?.close();
    server?.kill("SIGTERM");
    if (server) expect(await exitOf(server)).toBe(0);
    for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
  });

  it("opens the appliance and unlocks service mode", async () => {
    await page.goto(url.href);
    await page.getByText(serial, { exact: true }).click({ timeout: 30_000 });
    await page.getByRole("button", { name: "Download logs", disabled: false }).waitFor({ timeout: 20_000 });
    await page.keyboard.press("Control+Shift+H");
    const prompt = page.getByRole("dialog", { name: "Password" });
    await prompt.getByLabel("Password").fill(servicePassword);
    await prompt.getByRole("button", { name: "Unlock" }).click();
    await page.getByRole("tab", { name: "Terminal" }).waitFor();
  });

  it("runs a command in the terminal, follows a resize of the window and ends with exit", async () => {
    await page.getByRole("tab", { name: "Terminal" }).click();
    await page.getByText("Commands run on the live device with the connected user's privileges. Act deliberately.").waitFor();
    await expect.poll(async () => (await screenRows()).some((r) => r.includes("$")), { timeout: 15_000 }).toBe(true);
    await typeInTerminal("uname -a");
    await expect.poll(async () => (await screenRows()).some((r) => r.startsWith("Linux ")), patient).toBe(true);
    if (shots) await page.screenshot({ path: join(shots, "terminal.png") });
    await expectNoSeriousViolations(page, "the terminal");

    const [rows, cols] = await sttySize();
    expect(rows).toBe((await screenRows()).length);
    await page.setViewportSize({ width: 900, height: 640 });
    await expect.poll(async () => (await screenRows()).length, patient).toBeLessThan(rows);
    const [newRows, newCols] = await sttySize();
    expect(newRows).toBe((await screenRows()).length);
    expect(newCols).toBeLessThan(cols);
    await page.setViewportSize({ width: 1200, height: 800 });

    await typeInTerminal("exit");
    await events.seen("term:exit:");
  });

  it("opens a new shell with Reconnect below the old one's output", async () => {
    await page.getByRole("button", { name: "Reconnect" }).click();
    await expect.poll(async () => (await screenRows()).some((r) => r.includes("[reconnecting: a new shell on the device]")), patient).toBe(true);
    await typeInTerminal("echo again-$((6*7))");
    await expect.poll(async () => (await screenRows()).includes("again-42"), patient).toBe(true);
    // The old shell's output is still above.
    expect((await screenRows()).some((r) => r.endsWith("$ exit"))).toBe(true);
  });

  it("draws bright colours, passes cursor keys to a full-screen program and copies and pastes", async () => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: url.origin });
    await page.getByRole("tab", { name: "Overview" }).click();
    await page.getByRole("tab", { name: "Terminal" }).click();
    await expect.poll(async () => (await screenRows()).some((r) => r.includes("$")), { timeout: 15_000 }).toBe(true);
    await typeInTerminal("printf '\\033[91mBRIGHT\\033[0m\\n'");
    await page.locator(".xterm-rows span.xterm-fg-9", { hasText: "BRIGHT" }).waitFor();

    await typeInTerminal("seq 1 500 | less");
    await expect.poll(async () => (await screenRows())[0], patient).toBe("1");
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    await expect.poll(async () => (await screenRows())[0], patient).toBe("4");
    await page.keyboard.press("q");
    await expect.poll(async () => (await screenRows()).some((r) => r.includes("seq 1 500 | less")), patient).toBe(true);

    await page.evaluate(() => navigator.clipboard.writeText("echo pasted-$((6*7))"));
    await page.keyboard.press("Control+Shift+V");
    // The clipboard is read in the background: the line must be there before Enter.
    await expect.poll(async () => (await screenRows()).some((r) => r.endsWith("$ echo pasted-$((6*7))")), patient).toBe(true);
    await page.keyboard.press("Enter");
    const output = page.locator(".xterm-rows > div").filter({ hasText: /^pasted-42\s*$/ });
    await output.waitFor();
    // The widget's screen takes the mouse above its rows.
    const row = await output.boundingBox();
    await page.mouse.dblclick((row?.x ?? 0) + 20, (row?.y ?? 0) + (row?.height ?? 0) / 2);
    await page.keyboard.press("Control+Shift+C");
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText()), patient).toBe("pasted-42");
  });

  it("follows the journal: the last 200 lines, then new ones; pauses, saves what came and exports what is shown", async () => {
    await page.getByRole("tab", { name: "Logs" }).click();
    await expect.poll(drawnCount, { timeout: 15_000 }).toBeGreaterThanOrEqual(200);
    // At a line a second: new lines beyond the first 200, also if a chunk split one of them in two.
    await expect.poll(drawnCount, { timeout: 15_000 }).toBeGreaterThan(204);
    if (shots) await page.screenshot({ path: join(shots, "live-logs.png") });
    await expectNoSeriousViolations(page, "the live logs");
    // Scrolling up stops following; the newest lines are a click away.
    await page.getByRole("log").hover();
    await page.mouse.wheel(0, -2000);
    await page.getByRole("button", { name: "Newest lines" }).click();
    await page.getByRole("button", { name: "Newest lines" }).waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Pause" }).click();
    await page.getByText(/ lines · paused$/).waitFor();

    await page.getByRole("button", { name: "Save" }).click();
    const saved = await savedLog("device-log.txt");
    const lines = saved.split("\n");
    expect(lines.pop()).toBe("");
    expect(lines.length).toBeGreaterThan(200);
    const all = journal();
    const start = all.indexOf(`${lines[0]}\n`);
    expect(start).toBeGreaterThanOrEqual(0);
    expect(all.slice(start, start + saved.length)).toBe(saved);

    await page.getByRole("button", { name: "Export" }).click();
    const exported = (await savedLog("device-log (1).txt")).split("\n");
    expect(exported).toHaveLength(await drawnCount());
    // Only the lines in sight are drawn, here the newest, which the view followed.
    const drawn = (await page.getByRole("log").locator(":scope > div > div > div").allTextContents()).flatMap((block) =>
      block.split("\n"),
    );
    expect(drawn.length).toBeLessThan(exported.length);
    expect(exported.slice(-drawn.length)).toEqual(drawn);

    await page.getByRole("tab", { name: "Overview" }).click();
    await events.seen("logs:exit:");
  });

  it("downloads a log bundle byte for byte", async () => {
    await page.getByRole("button", { name: "Download logs" }).click();
    await page.getByRole("button", { name: "Preparing logs…" }).waitFor();
    const line = page.getByText(/^Logs saved to /);
    await line.waitFor({ timeout: 30_000 });
    const path = (await line.innerText()).replace(/^Logs saved to /, "");
    expect(readdirSync(saves)).toContain(basename(path));
    expect(readFileSync(path).equals(bundleOnAppliance(basename(path)))).toBe(true);
  });

  it("closes the page's terminal when the page is reloaded", async () => {
    const opened = page.waitForResponse((res) => res.url().endsWith("/api/call/OpenTerminal"));
    await page.getByRole("tab", { name: "Terminal" }).click();
    const id = String(await (await opened).json());
    await expect.poll(async () => (await screenRows()).some((r) => r.includes("$")), { timeout: 15_000 }).toBe(true);
    await page.reload();
    await events.seen(`term:exit:${id}`);
  });
});
