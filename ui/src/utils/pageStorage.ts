// The page's local storage, which can be full or closed: what it keeps is a convenience, so a
// failed read gives null and a failed write is dropped.

export function readStored(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores `value` under `key`, or removes the key for null. */
export function writeStored(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Kept for as long as the page lives, if at all.
  }
}
