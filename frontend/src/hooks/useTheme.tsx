import { createContext, useContext, useEffect, useLayoutEffect, useMemo, useState, type ReactNode } from "react";
import { remember, remembered } from "@/lib/storage";
import { choiceOf, darkQuery, showTheme, themeOf, themeStorageKey, type Theme, type ThemeChoice } from "@/lib/theme";

interface ThemeState {
  choice: ThemeChoice;
  theme: Theme;
  choose: (choice: ThemeChoice) => void;
}

const ThemeContext = createContext<ThemeState | undefined>(undefined);

// Follows the system's preference while the choice is "system", also when it changes while the
// page is open.
export function ThemeProvider({ children }: { children: ReactNode }) {
  const [choice, setChoice] = useState(() => choiceOf(remembered(themeStorageKey)));
  const [systemDark, setSystemDark] = useState(() => window.matchMedia(darkQuery).matches);
  useEffect(() => {
    const query = window.matchMedia(darkQuery);
    const onChange = (e: MediaQueryListEvent) => setSystemDark(e.matches);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);
  const theme = themeOf(choice, systemDark);
  // A layout effect: every view's own effects, which may read the theme's colours, run after it.
  useLayoutEffect(() => showTheme(document.documentElement, theme), [theme]);
  const state = useMemo<ThemeState>(
    () => ({
      choice,
      theme,
      choose: (next) => {
        remember(themeStorageKey, next);
        setChoice(next);
      },
    }),
    [choice, theme],
  );
  return <ThemeContext.Provider value={state}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const state = useContext(ThemeContext);
  if (!state) throw new Error("ThemeProvider is not mounted");
  return state;
}
