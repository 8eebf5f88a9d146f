// Following a device after its network change until a scan of the core finds it again.

export interface Follow {
  key: string;
  code: string;
  // The static address asked for; empty for DHCP.
  expected: string;
  // Where the device was before the change.
  before: readonly string[];
  since: number;
  state: "looking" | "found" | "lost";
  foundAt: string;
}

// The change is handed over detached and applied a couple of seconds later: a sighting earlier
// than this may still be the device at its old address.
export const settleMs = 5000;
export const giveUpMs = 90_000;
export const rescanDelayMs = 1000;

// Where a sighting of the followed device puts it, or undefined when the sighting proves nothing yet.
export function sightedAt(follow: Follow, addresses: readonly string[], now: number): string | undefined {
  if (follow.expected && addresses.includes(follow.expected)) return follow.expected;
  if (now - follow.since < settleMs || addresses.length === 0) return undefined;
  return addresses.find((a) => !follow.before.includes(a)) ?? addresses[0];
}

export function followText(f: Follow): string {
  switch (f.state) {
    case "looking":
      return `Following ${f.key} after the network change of ${f.code}: looking for it at ${f.expected || "the address DHCP gives it"}…`;
    case "found":
      return `${f.key} found again at ${f.foundAt} after the network change of ${f.code}.`;
    case "lost":
      return `${f.key} has not reappeared in this PC's networks within ${giveUpMs / 1000} seconds of the network change of ${f.code}. If its new address is on a subnet this PC can't reach, connect the PC to that network and scan again.`;
  }
}

export const devicePath = (key: string) => `/device/${encodeURIComponent(key)}`;

// Following goes on only on the list and on the followed device's page. Anywhere else the user has
// moved on, and each scan would empty the list under the page they are on.
export function followsOn(pathname: string, follow: Pick<Follow, "key">): boolean {
  return pathname === "/" || pathname === devicePath(follow.key);
}
