import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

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
