import { execFileSync, type ChildProcess } from "node:child_process";
import { request } from "node:http";
import { rmSync } from "node:fs";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { operationNames } from "../src/bridge/operations";
import { expectNoSeriousViolations } from "./axe";
import { exitOf, fixdeskBin, openChromium, serve, tempDir } from "./fixdesk";

const password = "open sesame";
const dirs: string[] = [];
let server: ChildProcess;
let url: URL;
let context: BrowserContext;
let page: Page;

function post(path: string, headers: Record<string, string>, body = "[]"): Promise<{ status: number; text: string }> {
  return new Promise((done, fail) => {
    const req = request({ host: url.hostname, port: url.port, path, method: "POST", headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (chunk: string) => (text += chunk));
      res.on("end", () => done({ status: res.statusCode ?? 0, text }));
    });
    req.on("error", fail);
    req.end(body);
  });
}

beforeAll(async () => {
  const config = tempDir("config");
  dirs.push(config);
  const env = { XDG_CONFIG_HOME: config, FIXDESK_TOKEN: "" };
  execFileSync(fixdeskBin, ["--set-service-password"], { input: `${password}\n`, env: { ...process.env, ...env } });
  ({ server, url } = await serve("e2e-token-1234", env, dirs));
  ({ context, page } = await openChromium(dirs));
});

afterAll(async () => {
  await context?.close();
  server?.kill("SIGTERM");
  if (server) expect(await exitOf(server)).toBe(0);
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true });
});

describe("browser mode", () => {
  it("prints the page's address with the token in the fragment", () => {
    expect(url.hostname).toBe("127.0.0.1");
    expect(url.hash).toBe("#token=e2e-token-1234");
  });

  it("shows the page frame", async () => {
    await page.goto(url.href);
    await expect.poll(() => page.title()).toBe("fd_tmp");
    const header = page.locator("header");
    await header.waitFor();
    expect(await header.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe("rgb(27, 38, 54)");
    const logo = page.getByRole("img", { name: "Velorin" });
    await expect.poll(() => logo.evaluate((e: HTMLImageElement) => e.naturalWidth)).toBe(372);
    expect(await logo.evaluate((e: HTMLImageElement) => [e.naturalHeight, e.height])).toEqual([72, 24]);
    expect(await page.getByRole("link").filter({ has: logo }).getAttribute("href")).toBe("/");
    const label = header.getByText("Fixdesk", { exact: true });
    expect(await label.evaluate((e) => getComputedStyle(e).color)).toBe("rgba(255, 255, 255, 0.7)");
    // The token leaves the address bar once the page has it.
    expect(new URL(page.url()).hash).toBe("");
  });

  // No appliance answers here: the scan on appearing finds nothing, and a manual connect to this
  // machine gets the probe's own error.
  it("shows the empty device list, scans again, and keeps a failed manual connect's message", async () => {
    const scanButton = page.getByRole("button", { name: "Scan network" });
    await page.getByText("No devices found").waitFor();
    await page.getByText("0 discovered").waitFor();
    await scanButton.waitFor();
    // An empty network may end the scan before a frame shows its progress; the button comes back.
    await scanButton.click();
    await scanButton.waitFor();
    await page.getByText("No devices found").waitFor();
    await expectNoSeriousViolations(page, "the empty device list");

    await page.getByRole("button", { name: "Add by address" }).click();
    const dialog = page.getByRole("dialog", { name: "Connect to a device" });
    const field = dialog.getByLabel("Address");
    await field.fill("  127.0.0.1  ");
    await field.press("Enter");
    await dialog.getByText("host unreachable", { exact: true }).waitFor();
    await expectNoSeriousViolations(page, "the add-by-address dialog with its error");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    await page.getByRole("button", { name: "Add by address" }).click();
    await dialog.getByText("host unreachable", { exact: true }).waitFor();
    expect(await field.inputValue()).toBe("  127.0.0.1  ");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
  });

  it("unlocks service mode through the real password check", async () => {
    const prompt = page.getByRole("dialog", { name: "Password" });
    const field = prompt.getByLabel("Password");
    await page.keyboard.press("Control+Shift+H");
    await prompt.waitFor();
    await field.fill("wrong");
    await field.press("Enter");
    await prompt.getByText("Incorrect password.").waitFor();
    expect(await field.inputValue()).toBe("");
    await field.fill(password);
    await prompt.getByRole("button", { name: "Unlock" }).click();
    await prompt.waitFor({ state: "hidden" });
    // Unlocked, the chord locks without asking; locked, it asks again.
    await page.keyboard.press("Control+Shift+H");
    await page.evaluate(() => new Promise((painted) => requestAnimationFrame(painted)));
    expect(await prompt.isVisible()).toBe(false);
    await page.keyboard.press("Control+Shift+H");
    await prompt.waitFor();
  });

  it("refuses calls without the token or with a foreign Host", async () => {
    const own = `${url.hostname}:${url.port}`;
    const status = async (headers: Record<string, string>) => (await post("/api/call/ListDevices", headers)).status;
    expect(await status({ Host: own })).toBe(401);
    expect(await status({ Host: own, Authorization: "Bearer e2e-token-1234" })).toBe(200);
    expect(await status({ Host: "example.com", Authorization: "Bearer e2e-token-1234" })).toBe(403);
  });

  it("binds every operation the page calls", async () => {
    const headers = { Host: `${url.hostname}:${url.port}`, Authorization: "Bearer e2e-token-1234" };
    // Arguments that are not a list are refused before anything runs; an unbound name is refused as
    // an unknown operation instead.
    const answers = await Promise.all(
      operationNames.map(async (name) => [name, await post(`/api/call/${name}`, headers, "{}")] as const),
    );
    const unbound = answers
      .filter(([name, { status, text }]) => {
        const { error } = JSON.parse(text) as { error?: string };
        return status !== 400 || error !== `${name}: the arguments must be a JSON array`;
      })
      .map(([name, { text }]) => `${name}: ${text}`);
    expect(unbound).toEqual([]);
  });
});
