import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { ThemeProvider } from "@/hooks/useTheme";
import { themeStorageKey } from "@/lib/theme";
import { ThemeControl } from "./ThemeControl";

describe("theme control", () => {
  it("offers System, Light and Dark by keyboard, and remembers the choice", async () => {
    const user = userEvent.setup();
    render(
      <ThemeProvider>
        <ThemeControl />
      </ThemeProvider>,
    );
    const group = screen.getByRole("radiogroup", { name: "Theme" });
    expect(screen.getAllByRole("radio").map((r) => r.getAttribute("aria-label"))).toEqual(["System", "Light", "Dark"]);
    expect(screen.getByRole("radio", { name: "System" })).toBeChecked();
    await user.tab();
    expect(group).toContainElement(document.activeElement as HTMLElement);
    await user.keyboard("{ArrowRight}{ArrowRight}");
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Dark" }));
    await user.keyboard(" ");
    expect(screen.getByRole("radio", { name: "Dark" })).toBeChecked();
    expect(document.documentElement).toHaveClass("dark");
    expect(localStorage.getItem(themeStorageKey)).toBe("dark");
  });
});
