import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

afterEach(() => {
  cleanup();
  // The theme and other remembered choices stay with their test.
  if (typeof window !== "undefined") {
    localStorage.clear();
    document.documentElement.className = "";
  }
});

// jsdom has no matchMedia; the terminal widget asks it about the pixel ratio. Node-only tests have
// no window at all.
if (typeof window !== "undefined") {
  window.matchMedia ??= (query: string) =>
    ({ matches: false, media: query, onchange: null, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {}, dispatchEvent: () => false }) as MediaQueryList;
}

// jsdom has no ResizeObserver either; the live logs view watches its box's height with one.
if (typeof window !== "undefined") {
  window.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
