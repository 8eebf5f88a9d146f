import { execFileSync } from "node:child_process";

// The test bed these files run in: scripts/lan exec tells it through the environment.
export const net = process.env.FIXDESK_LAN_NET ?? "";
export const prefix = process.env.FIXDESK_LAN_PREFIX ?? "";
export const lanScript = process.env.FIXDESK_LAN_SCRIPT ?? "";

export function lan(...args: string[]): string {
  return execFileSync(lanScript, args, { encoding: "utf8" }).trim();
}

// Set on an appliance that a flow reboots: its restart begins this long after it answered the reboot
// request (its own delay is 0.5 s), so that on a loaded machine the command's end reaches the program
// before the restart closes the connection the command ran on.
export const rebootDelayMs = 5_000;

// An appliance's state as `lan ctl I` can put it back (its restart is not a setting).
export function savedState(i: string): string {
  const state = JSON.parse(lan("ctl", i, "{}")) as Record<string, unknown>;
  delete state.rebooting;
  return JSON.stringify(state);
}

// The environment of a program that works with the bed's appliances: a settings folder of its own and
// the appliances' admin password, as scripts/lan gives it to them.
export function applianceUserEnv(config: string): NodeJS.ProcessEnv {
  return { XDG_CONFIG_HOME: config, FIXDESK_ADMIN_PASSWORD: lan("admin-password") };
}
