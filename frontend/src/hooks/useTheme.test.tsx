import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { themeStorageKey } from "@/lib/theme";
import { ThemeProvider, useTheme } from "./useTheme";

// The system's dark preference, changed by the test as the desktop would change it.
function systemPreference(dark: boolean) {
  const listeners = new Set<(e: MediaQueryListEvent) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.add(l),
    removeEventListener: (_: string, l: (e: MediaQueryListEvent) => void) => listeners.delete(l),
  };
  vi.spyOn(window, "matchMedia").mockReturnValue(query as unknown as MediaQueryList);
  return {
    set: (next: boolean) =>
      act(() => {
        dark = next;
        for (const l of listeners) l({ matches: next } as MediaQueryListEvent);
      }),
  };
}

function Chooser() {
  const { choice, theme, choose } = useTheme();
  return (
    <>
      <p>{`${choice} ${theme}`}</p>
      {(["system", "light", "dark"] as const).map((c) => (
        <button key={c} onClick={() => choose(c)}>
          {c}
        </button>
      ))}
    </>
  );
}

const isDark = () => document.documentElement.classList.contains("dark");

afterEach(() => vi.restoreAllMocks());

describe("theme", () => {
  it("follows the system's preference, also when it changes while the page is open", () => {
    const system = systemPreference(false);
    render(<ThemeProvider><Chooser /></ThemeProvider>);
    expect(isDark()).toBe(false);
    system.set(true);
    expect(isDark()).toBe(true);
    expect(screen.getByText("system dark")).toBeInTheDocument();
    system.set(false);
    expect(isDark()).toBe(false);
  });

  it("keeps a chosen theme whatever the system prefers, and remembers it", async () => {
    const system = systemPreference(true);
    render(<ThemeProvider><Chooser /></ThemeProvider>);
    expect(isDark()).toBe(true);
    await userEvent.click(screen.getByRole("button", { name: "light" }));
    expect(isDark()).toBe(false);
    system.set(true);
    expect(isDark()).toBe(false);
    expect(localStorage.getItem(themeStorageKey)).toBe("light");
    await userEvent.click(screen.getByRole("button", { name: "system" }));
    expect(isDark()).toBe(true);
  });

  it("starts with the stored choice", () => {
    systemPreference(false);
    localStorage.setItem(themeStorageKey, "dark");
    render(<ThemeProvider><Chooser /></ThemeProvider>);
    expect(screen.getByText("dark dark")).toBeInTheDocument();
    expect(isDark()).toBe(true);
  });
});
