import { describe, expect, it } from "vitest";
import { aDevice } from "@/test/records";
import { matchesSearch, ordered, type ListOrder } from "./list-view";

const devices = [
  aDevice({ serial: "VF-10", model: "Velorin Edge", addresses: ["10.0.0.9"], condition: "unreachable" }),
  aDevice({ serial: "VF-9", model: "Velorin Hub 2", addresses: ["10.0.0.10"], condition: "busy" }),
  aDevice({ serial: "VF-2", model: "", addresses: [], condition: "online_idle" }),
  aDevice({ serial: "VF-1", model: "Velorin Hub 2", addresses: ["fe80::1"], condition: "busy" }),
];

describe("list view", () => {
  it.each<[ListOrder, string[]]>([
    ["found", ["VF-10", "VF-9", "VF-2", "VF-1"]],
    ["serial", ["VF-1", "VF-2", "VF-9", "VF-10"]],
    // Numerically, then what is not IPv4, then no address.
    ["address", ["VF-10", "VF-9", "VF-1", "VF-2"]],
    ["model", ["VF-2", "VF-10", "VF-9", "VF-1"]],
    // Equal ones keep the order they were found in.
    ["condition", ["VF-9", "VF-1", "VF-2", "VF-10"]],
  ])("orders by %s", (order, serials) => {
    expect(ordered(devices, order).map((d) => d.serial)).toEqual(serials);
  });

  it.each<[string, boolean]>([
    ["", true],
    ["  ", true],
    ["vf-1001", true],
    ["HUB", true],
    ["192.168.1", true],
    ["2.8.1+build", true],
    ["00:1a", true],
    ["VF-1002", false],
  ])("a search for %j matches the device: %s", (search, expected) => {
    const device = aDevice({ addresses: ["192.168.1.42"], macs: ["00:1A:2B:3C:4D:5E"] });
    expect(matchesSearch(device, search)).toBe(expected);
  });

  it("matches a record without hardware addresses", () => {
    expect(matchesSearch(aDevice({ macs: null as unknown as string[] }), "hub")).toBe(true);
  });
});
