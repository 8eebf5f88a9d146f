// Light or dark: the system's preference unless the user has chosen one. index.html's first-paint
// script follows the same rule with the same key (theme-script.test.ts holds the two together).

export type ThemeChoice = "system" | "light" | "dark";
export type Theme = "light" | "dark";

export const themeChoices: readonly ThemeChoice[] = ["system", "light", "dark"];
export const themeStorageKey = "fixdesk.theme";
// In the window WebKitGTK answers this with the desktop's preference.
export const darkQuery = "(prefers-color-scheme: dark)";

// Nothing stored or something unknown: the system decides.
export function choiceOf(stored: string | null): ThemeChoice {
  return themeChoices.find((c) => c === stored) ?? "system";
}

export function themeOf(choice: ThemeChoice, systemDark: boolean): Theme {
  if (choice !== "system") return choice;
  return systemDark ? "dark" : "light";
}

export function showTheme(root: Element, theme: Theme): void {
  root.classList.toggle("dark", theme === "dark");
}
