import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { choiceOf, themeOf, themeStorageKey, type ThemeChoice } from "./theme";

describe("theme choice", () => {
  it.each([
    [null, "system"],
    ["system", "system"],
    ["light", "light"],
    ["dark", "dark"],
    ["Dark", "system"],
    ["", "system"],
  ])("reads the stored %j as %s", (stored, choice) => {
    expect(choiceOf(stored)).toBe(choice);
  });

  it.each([
    ["system", false, "light"],
    ["system", true, "dark"],
    ["light", true, "light"],
    ["dark", false, "dark"],
  ] as [ThemeChoice, boolean, string][])("shows %s with a %s dark system preference as %s", (choice, systemDark, theme) => {
    expect(themeOf(choice, systemDark)).toBe(theme);
  });
});

// The script in index.html decides before the page's own code has loaded: it must decide alike.
describe("index.html's first-paint theme", () => {
  const html = readFileSync(resolve(import.meta.dirname, "../../index.html"), "utf8");
  const script = /<script>([\s\S]*?)<\/script>/.exec(html)?.[1] ?? "";
  const storageWith = (value: string | null) => ({ getItem: (key: string) => (key === themeStorageKey ? value : null) });

  function darkAfterScript(storage: Pick<Storage, "getItem">, systemDark: boolean): boolean {
    const root = document.createElement("html");
    const run = new Function("localStorage", "matchMedia", "document", script);
    run(storage, (query: string) => ({ matches: systemDark && query === "(prefers-color-scheme: dark)" }), {
      documentElement: root,
    });
    return root.classList.contains("dark");
  }

  it.each([null, "system", "light", "dark", "sepia"])("agrees with the page on the stored %j", (stored) => {
    for (const systemDark of [false, true]) {
      const page = themeOf(choiceOf(stored), systemDark) === "dark";
      expect([systemDark, darkAfterScript(storageWith(stored), systemDark)]).toEqual([systemDark, page]);
    }
  });

  it("follows the system when storage refuses, as the page does", () => {
    const refusing = {
      getItem: (): string | null => {
        throw new Error("storage is off");
      },
    };
    expect(darkAfterScript(refusing, true)).toBe(true);
    expect(darkAfterScript(refusing, false)).toBe(false);
  });
});
