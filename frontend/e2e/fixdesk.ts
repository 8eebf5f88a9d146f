import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";

// The program under test: scripts/test points FIXDESK_BIN at its build.
export const fixdeskBin = process.env.FIXDESK_BIN ?? resolve(import.meta.dirname, "../../build/fixdesk");

export const chromiumPath = "/usr/bin/chromium";
// Quiet, sandbox-free headless chromium that reaches for nothing on the network.
export const chromiumArgs = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function tempDir(prefix: string): string {
  return mkdtempSync(join(tmpdir(), `fixdesk-${prefix}-`));
}

// Resolves with the first output line matching pattern; rejects when the process ends before.
export function lineFrom(child: ChildProcess, pattern: RegExp): Promise<RegExpExecArray> {
  return new Promise((resolvePromise, reject) => {
    let seen = "";
    const onData = (chunk: Buffer) => {
      seen += chunk.toString();
      const match = pattern.exec(seen);
      if (match) {
        child.stdout?.off("data", onData);
        resolvePromise(match);
      }
    };
    child.stdout?.on("data", onData);
    child.once("exit", (code) => reject(new Error(`exited with ${code} before printing ${pattern}: ${seen}`)));
  });
}

export function exitOf(child: ChildProcess): Promise<number | null> {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((done) => child.once("exit", (code) => done(code)));
}

export function start(args: string[], env: NodeJS.ProcessEnv = {}): ChildProcess {
  return spawn(fixdeskBin, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
}

// Browser mode on a free loopback port with a save folder of its own; the folders made go to dirs.
export async function serve(
  token: string,
  env: NodeJS.ProcessEnv,
  dirs: string[],
): Promise<{ server: ChildProcess; url: URL }> {
  const saves = tempDir("saves");
  dirs.push(saves);
  const server = start(["--serve", "--listen", "127.0.0.1:0", "--save-dir", saves], { ...env, FIXDESK_TOKEN: token });
  return { server, url: new URL((await lineFrom(server, /http:\/\/\S+/))[0]) };
}

// Headless chromium with a profile of its own; the folder made goes to dirs.
export async function openChromium(dirs: string[]): Promise<{ context: BrowserContext; page: Page }> {
  const profile = tempDir("chromium");
  dirs.push(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumArgs,
  });
  return { context, page: context.pages()[0] ?? (await context.newPage()) };
}
