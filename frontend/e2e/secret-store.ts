import { execFileSync, spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { exitOf, lineFrom, tempDir } from "./fixdesk";

// A desktop secret store of the test's own: a D-Bus session bus and gnome-keyring's secret service
// on it with an unlocked login keyring, in a home that goes to dirs. env points a program at it;
// stop() ends the bus, and the keyring daemon with it.
export async function startSecretStore(dirs: string[]): Promise<{ env: NodeJS.ProcessEnv; stop: () => Promise<void> }> {
  const home = tempDir("keyring");
  dirs.push(home);
  const runtime = join(home, "run");
  mkdirSync(runtime, { mode: 0o700 });
  const own = { HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: runtime };
  // Its warnings (a file-descriptor limit it may not raise) are no news; its failure to start is.
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    env: { ...process.env, ...own },
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = (await lineFrom(bus, /unix:\S+/))[0];
  const env = { ...own, DBUS_SESSION_BUS_ADDRESS: address };
  execFileSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
    env: { ...process.env, ...env, DISPLAY: "" },
    input: "fixdesk-test",
    stdio: ["pipe", "ignore", "inherit"],
  });
  return {
    env,
    stop: async () => {
      bus.kill("SIGTERM");
      await exitOf(bus);
    },
  };
}
