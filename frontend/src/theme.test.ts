// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { contrast, hue, over, parseColour, type Rgb } from "@/test/contrast";

const stylesheet = readFileSync(fileURLToPath(new URL("./index.css", import.meta.url)), "utf8");

function declarations(selector: string): Map<string, string> {
  const escaped = selector.replace(/[.@:]/g, (c) => `\\${c}`);
  const block = new RegExp(`(?:^|\\n)${escaped}\\s*\\{([^}]*)\\}`).exec(stylesheet)?.[1];
  if (block === undefined) throw new Error(`no ${selector} block in index.css`);
  return new Map([...block.matchAll(/--([\w-]+):\s*([^;]+);/g)].map((m) => [m[1] ?? "", (m[2] ?? "").trim()]));
}

const light = new Map([...declarations("@theme"), ...declarations(":root")]);
const darkChanges = declarations(".dark");
// "initial" unsets a variable: the terminal widget then keeps its own colour.
const dark = new Map([...light, ...darkChanges]);
for (const [name, value] of darkChanges) if (value === "initial") dark.delete(name);
const themes = { light, dark };

// Terminal variables by their own name, the others without "--color-".
const variable = (name: string) => (name.startsWith("terminal-") ? name : `color-${name}`);

function token(tokens: Map<string, string>, name: string): string {
  const value = tokens.get(variable(name));
  if (value === undefined) throw new Error(`no token ${name}`);
  return value;
}

// A ground as the page draws it: a token, or "a/15 over b" for a at 15 % opacity over the ground b.
function ground(tokens: Map<string, string>, described: string): Rgb {
  const tinted = /^(\S+)\/(\d+) over (.+)$/.exec(described);
  if (tinted) return over(parseColour(token(tokens, tinted[1] ?? "")), ground(tokens, tinted[3] ?? ""), Number(tinted[2]) / 100);
  const colour = parseColour(token(tokens, described));
  if (colour.alpha !== 1) throw new Error(`${described} is no opaque ground`);
  return colour.rgb;
}

function ratio(tokens: Map<string, string>, fg: string, bg: string): number {
  const back = ground(tokens, bg);
  return contrast(over(parseColour(token(tokens, fg)), back), back);
}

// Every text colour on every ground the page puts it on.
const textPairs: [string, string][] = [
  ["foreground", "background"],
  ["foreground", "card"],
  ["foreground", "secondary"],
  ["foreground", "muted"],
  ["muted-foreground", "background"],
  ["muted-foreground", "card"],
  ["muted-foreground", "secondary"],
  ["muted-foreground", "muted"],
  ["muted-foreground", "log"],
  ["primary-foreground", "primary"],
  ["destructive-fill-foreground", "destructive-fill"],
  ["destructive", "background"],
  ["destructive", "card"],
  ["success", "success-soft/15 over card"],
  ["success", "success-soft/15 over background"],
  ["warning", "warning-soft/15 over card"],
  ["warning", "warning-soft/15 over background"],
  ["destructive", "destructive-soft/15 over card"],
  ["destructive", "destructive-soft/15 over background"],
  ["header-foreground", "header"],
  ["header-muted", "header"],
  ["header-foreground", "header-line/100 over header"],
  ["log-foreground", "log"],
  ["terminal-foreground", "terminal-background"],
];

// Field, radio and switch edges, the focus ring, status icons and other marks that carry meaning.
const markPairs: [string, string][] = [
  ["input", "background"],
  ["input", "card"],
  ["input", "secondary"],
  ["ring", "background"],
  ["ring", "card"],
  ["ring", "secondary"],
  ["ring", "muted"],
  ["header-ring", "header"],
  ["primary", "card"],
  ["primary", "background"],
  ["background", "primary"],
  ["background", "input"],
  ["foreground", "card"],
  ["success", "card"],
  ["success", "background"],
  ["warning", "card"],
  ["destructive", "card"],
  ["destructive", "background"],
];

const ansiNames = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"].flatMap((c) => [
  `terminal-${c}`,
  `terminal-bright-${c}`,
]);

describe.each(Object.entries(themes))("the %s theme", (_, tokens) => {
  it.each(textPairs)("has text in %s on %s at 4.5:1 or more", (fg, bg) => {
    expect(ratio(tokens, fg, bg)).toBeGreaterThanOrEqual(4.5);
  });

  it.each(markPairs)("has %s on %s at 3:1 or more", (fg, bg) => {
    expect(ratio(tokens, fg, bg)).toBeGreaterThanOrEqual(3);
  });

  it("has every ANSI colour it sets readable on the terminal's ground", () => {
    const set = ansiNames.filter((n) => tokens.has(n));
    expect(set.filter((n) => ratio(tokens, n, "terminal-background") < 4.5)).toEqual([]);
  });
});

describe("colour tokens", () => {
  it("give the dark theme only variables the light one has", () => {
    expect([...darkChanges.keys()].filter((name) => !light.has(name))).toEqual([]);
  });

  it("set the light terminal's ANSI colours and leave the dark one the widget's own", () => {
    expect(ansiNames.filter((n) => light.has(n))).toEqual(ansiNames);
    expect(ansiNames.filter((n) => dark.has(n))).toEqual([]);
  });

  it.each([
    ["foreground", "#0a0a0a"],
    ["primary", "#171717"],
    ["secondary", "#f5f5f5"],
    ["border", "#e5e5e5"],
    ["header", "#1b2636"],
    ["muted", "#f5f5f5"],
    ["destructive-fill", "#e7000b"],
    ["destructive-soft", "#fb2c36"],
    ["success-soft", "#00c950"],
    ["warning-soft", "#fe9a00"],
  ])("keeps %s at %s in the light theme", (name, hex) => {
    expect(token(light, name)).toBe(hex);
  });

  // These were too light for their grounds: darker now, but the same colour.
  it.each([
    ["muted-foreground", "#737373"],
    ["destructive", "#e7000b"],
    ["success", "#00a63e"],
    ["warning", "#e17100"],
  ])("darkens %s from %s on its own hue in the light theme", (name, was) => {
    const before = parseColour(was).rgb;
    const after = parseColour(token(light, name)).rgb;
    expect(contrast(after, [255, 255, 255])).toBeGreaterThan(contrast(before, [255, 255, 255]));
    const [h0, h1] = [hue(before), hue(after)];
    if (h0 === undefined) expect(h1).toBeUndefined();
    else expect(Math.abs((h1 ?? Number.NaN) - h0)).toBeLessThan(1);
  });
});

describe("contrast", () => {
  it.each([
    ["#000000", "#ffffff", 21],
    ["#777777", "#ffffff", 4.48],
    ["#00a63e", "#ffffff", 3.22],
  ])("of %s on %s is %f", (a, b, expected) => {
    expect(contrast(parseColour(a).rgb, parseColour(b).rgb)).toBeCloseTo(expected, 2);
  });

  it("sees a colour with opacity mixed into its ground", () => {
    expect(over(parseColour("rgba(255, 255, 255, 0.5)"), [0, 0, 0])).toEqual([127.5, 127.5, 127.5]);
    expect(over(parseColour("#00c950"), [255, 255, 255], 0.15)).toEqual([216.75, 246.9, 228.75]);
  });
});
