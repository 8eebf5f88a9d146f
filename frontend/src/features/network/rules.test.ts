import { describe, expect, it } from "vitest";
import type { NetworkInterface, WifiNetwork } from "@/bridge/types";
import { ethernetConfig, formDiffers, formOf, validation, type EthernetForm, type FormField } from "./form";
import { isIPv4 } from "./ipv4";
import { ethernetCutOff, reachOf, wifiDisconnectCutOff, wifiJoinCutOff } from "./reach";
import { sightedAt, type Follow } from "./rediscovery/follow";
import { barsFor, confirmJoin, levelOf, pickNetworks, signalTooltip } from "./wifi-rules";

const eth0: NetworkInterface = {
  code: "eth0",
  type: "eth",
  mac: "02:fd:00:00:00:01",
  dhcp: false,
  ip: "10.0.0.5",
  mask: "255.255.255.0",
  dns: ["1.1.1.1", "8.8.8.8"],
  gateway: "10.0.0.1",
  metric: 100,
  primary: true,
  ssid: "",
  is_up: true,
};
const staticForm = (fields: Partial<EthernetForm> = {}): EthernetForm => ({ ...formOf(eth0), ...fields });

describe("IPv4 rule", () => {
  it.each([
    ["255.255.255.0", true],
    ["10.0.0.05", true],
    [" 192.168.1.200 ", true],
    ["0.0.0.0", true],
    ["255.255.255.256", false],
    ["1.2.3", false],
    ["01.02.03.004", false],
    ["10.0.0.099", false],
    ["10.0.0.1.", false],
    ["10. 0.0.1", false],
    ["", false],
  ])("%j passes: %s", (text, passes) => {
    expect(isIPv4(text)).toBe(passes);
  });
});

describe("ethernet form", () => {
  it.each<[string, Partial<EthernetForm>, FormField | undefined, string]>([
    ["all valid", {}, undefined, ""],
    ["empty gateway and DNS", { gateway: "", dns: "" }, undefined, ""],
    ["DHCP has no rules", { mode: "dhcp", ip: "x", mask: "y", gateway: "z", dns: "w" }, undefined, ""],
    ["the address first", { ip: "10.0.0", mask: "bad", gateway: "bad" }, "ip", "Enter a valid IPv4 address."],
    ["then the mask", { mask: "255.255.255.256", gateway: "bad" }, "mask", "Enter a valid subnet mask (e.g. 255.255.255.0)."],
    ["then the gateway, where a blank is content", { gateway: " ", dns: "bad" }, "gateway", "Gateway must be a valid IPv4 address."],
    ["then the first bad DNS part", { dns: "1.1.1.1, , 8.8.8, x" }, "dns", 'DNS "8.8.8" is not a valid IPv4 address.'],
  ])("%s", (_, fields, field, message) => {
    expect(validation(staticForm(fields))).toEqual(field ? { field, message } : undefined);
  });

  it.each<[string, Partial<EthernetForm>, Partial<NetworkInterface>, boolean]>([
    ["the interface as it is", {}, {}, false],
    ["blanks around values", { ip: " 10.0.0.5 ", dns: "1.1.1.1,8.8.8.8" }, {}, false],
    ["DNS with an empty part", { dns: "1.1.1.1, ,8.8.8.8," }, {}, false],
    ["another address", { ip: "10.0.0.6" }, {}, true],
    ["another gateway", { gateway: "" }, {}, true],
    ["another DNS order", { dns: "8.8.8.8, 1.1.1.1" }, {}, true],
    ["another mode", { mode: "dhcp" }, {}, true],
    ["DHCP on both sides never differs", { mode: "dhcp", ip: "1.2.3.4" }, { dhcp: true }, false],
  ])("%s differs: %s", (_, fields, iface, differs) => {
    expect(formDiffers(staticForm(fields), { ...eth0, ...iface })).toBe(differs);
  });

  it("sends DHCP with the form's old addresses and the DNS parts as a list", () => {
    expect(ethernetConfig(staticForm({ mode: "dhcp", dns: "1.1.1.1, ,8.8.8.8 " }), eth0)).toEqual({
      code: "eth0",
      type: "eth",
      dhcp: true,
      ip: "10.0.0.5",
      mask: "255.255.255.0",
      gateway: "10.0.0.1",
      dns: ["1.1.1.1", "8.8.8.8"],
      primary: true,
    });
  });
});

const net = (ssid: string, signalLevel: string | undefined, bssid = ssid): WifiNetwork =>
  ({ ssid, bssid, signalLevel, frequency: "2412", flags: "", connected: false, encrypted: false }) as WifiNetwork;

describe("Wi-Fi scan and signal", () => {
  it.each<[string | undefined, number, string]>([
    ["-55", 4, "-55 dBm"],
    ["-56", 3, "-56 dBm"],
    ["-67", 3, "-67 dBm"],
    ["-68", 2, "-68 dBm"],
    ["-75", 2, "-75 dBm"],
    ["-76", 1, "-76 dBm"],
    ["0", 0, "signal unknown"],
    ["12", 0, "signal unknown"],
    [undefined, 0, "signal unknown"],
    ["", 0, "signal unknown"],
    ["n/a", 0, "signal unknown"],
  ])("level %j draws %d bars, tooltip %j", (level, bars, tooltip) => {
    const l = levelOf(net("x", level));
    expect(barsFor(l)).toBe(bars);
    expect(signalTooltip(l)).toBe(tooltip);
  });

  it("keeps the strongest of each name, strongest first, a missing level last and ties in first order", () => {
    const picked = pickNetworks([
      net("Office", "-70", "a"),
      net("", "-10"),
      net("Quiet", undefined),
      net("Guest", "-60"),
      net("Office", "-50", "b"),
      net("Lab", "-60"),
      net("Office", "-50", "c"),
      net("Zero", "-80", "z1"),
      net("Zero", "0", "z2"),
    ]);
    expect(picked.map((n) => `${n.ssid}:${n.bssid}`)).toEqual([
      "Zero:z2",
      "Office:b",
      "Guest:Guest",
      "Lab:Lab",
      "Quiet:Quiet",
    ]);
  });

  it("confirms a join within six tries of the status, each failed try followed by a 1 s wait", async () => {
    const waits: number[] = [];
    const wait = async (ms: number) => void waits.push(ms);
    const answers = [
      () => Promise.reject(new Error("device request failed")),
      () => Promise.resolve({ state: "ASSOCIATING", ssid: "Office", bssid: "" }),
      () => Promise.resolve({ state: "completed", ssid: "Office", bssid: "" }),
    ];
    let i = 0;
    expect(await confirmJoin(() => answers[i++]!(), "Office", new AbortController().signal, wait)).toBe(true);
    expect(waits).toEqual([1000, 1000]);

    waits.length = 0;
    const otherName = () => Promise.resolve({ state: "COMPLETED", ssid: "Guest", bssid: "" });
    expect(await confirmJoin(otherName, "Office", new AbortController().signal, wait)).toBe(false);
    expect(waits).toEqual([1000, 1000, 1000, 1000, 1000, 1000]);

    const noName = () => Promise.resolve({ state: "COMPLETED", ssid: "", bssid: "" });
    expect(await confirmJoin(noName, "Office", new AbortController().signal, wait)).toBe(true);
  });
});

describe("this PC's way to the device", () => {
  const wlan0: NetworkInterface = { ...eth0, code: "wlan0", type: "wlan", ip: "192.168.77.50", primary: false };
  const viaEth = reachOf(["10.0.0.5"], [eth0, wlan0]);
  const viaWlan = reachOf(["10.9.9.9", "192.168.77.50"], [eth0, wlan0]);

  it("is the interface holding the first device address any interface reports", () => {
    expect(viaEth).toEqual({ address: "10.0.0.5", code: "eth0", mask: "255.255.255.0" });
    expect(viaWlan?.code).toBe("wlan0");
    expect(reachOf(["10.9.9.9"], [eth0])).toBeUndefined();
  });

  it.each<[string, Partial<EthernetForm>, boolean, RegExp | ""]>([
    ["a static address in the same network", { ip: "10.0.0.150" }, false, ""],
    ["a static address outside it", { ip: "10.0.1.150" }, false, /on the network 10\.0\.0\.0\/24\. 10\.0\.1\.150 is outside that network: after/],
    ["a narrower mask", { ip: "10.0.0.150", mask: "255.255.255.128" }, false, /smaller \(10\.0\.0\.128\/25\)/],
    ["DHCP on an interface that was static", { mode: "dhcp" }, false, /no address and this PC loses it/],
    ["DHCP on an interface that was DHCP", { mode: "dhcp" }, true, ""],
  ])("ethernet: %s", (_, fields, wasDhcp, warning) => {
    const text = ethernetCutOff(staticForm(fields), "eth0", wasDhcp, viaEth);
    if (warning === "") expect(text).toBe("");
    else expect(text).toMatch(warning);
  });

  it("warns only about the interface the PC uses", () => {
    expect(ethernetCutOff(staticForm({ ip: "172.16.0.1" }), "eth0", false, viaWlan)).toBe("");
    expect(wifiDisconnectCutOff("wlan0", viaEth)).toBe("");
    expect(wifiDisconnectCutOff("wlan0", viaWlan)).toMatch(/^This PC reaches the device at 192\.168\.77\.50 through wlan0/);
    expect(wifiJoinCutOff("wlan0", viaWlan, "Office", "Guest")).toMatch(/Joining "Guest" moves wlan0/);
    expect(wifiJoinCutOff("wlan0", viaWlan, "Office", "Office")).toBe("");
    expect(wifiJoinCutOff("wlan0", viaEth, "Office", "Guest")).toBe("");
  });
});

describe("following a device after its change", () => {
  const follow = (expected: string): Follow => ({
    key: "SN-0002",
    code: "eth0",
    expected,
    before: ["10.0.0.22"],
    since: 1000,
    state: "looking",
    foundAt: "",
  });

  it.each<[string, string, string[], number, string | undefined]>([
    ["static: at the address asked for, at once", "10.0.0.150", ["10.0.0.22", "10.0.0.150"], 1100, "10.0.0.150"],
    ["static: the old address early proves nothing", "10.0.0.150", ["10.0.0.22"], 2000, undefined],
    ["static: elsewhere once settled", "10.0.0.150", ["10.0.0.22", "10.0.0.77"], 6000, "10.0.0.77"],
    ["DHCP: nothing before the change settles", "", ["10.0.0.99"], 5999, undefined],
    ["DHCP: a new address is preferred", "", ["10.0.0.22", "10.0.0.99"], 6000, "10.0.0.99"],
    ["DHCP: the same lease again", "", ["10.0.0.22"], 6000, "10.0.0.22"],
  ])("%s", (_, expected, addresses, now, at) => {
    expect(sightedAt(follow(expected), addresses, now)).toBe(at);
  });
});
