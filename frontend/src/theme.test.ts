// @vitest-environment node
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const stylesheet = readFileSync(fileURLToPath(new URL("./index.css", import.meta.url)), "utf8");

function token(name: string): string | undefined {
  return new RegExp(`--color-${name}:\\s*([^;]+);`).exec(stylesheet)?.[1]?.trim();
}

describe("colour tokens", () => {
  it.each([
    ["foreground", "#0a0a0a"],
    ["primary", "#171717"],
    ["secondary", "#f5f5f5"],
    ["border", "#e5e5e5"],
    ["header", "#1b2636"],
    ["muted", "#f5f5f5"],
    ["muted-foreground", "#737373"],
    ["destructive", "#e7000b"],
    ["destructive-soft", "#fb2c36"],
    ["success", "#00a63e"],
    ["success-soft", "#00c950"],
    ["warning", "#e17100"],
    ["warning-soft", "#fe9a00"],
  ])("%s is %s", (name, hex) => {
    expect(token(name)).toBe(hex);
  });
});
