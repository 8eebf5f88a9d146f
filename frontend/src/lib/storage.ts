// The page's remembered choices. A window without storage, or one that refuses it, remembers nothing
// beyond the page's life.

export function remembered(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function remember(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Kept only while the page is open.
  }
}
