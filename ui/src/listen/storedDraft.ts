// The drafts the listen sections keep in the page's storage: JSON records whose fields fall back
// one by one to their defaults when missing or of the wrong type.

/** The stored record over `defaults`; `name` words the log line of a failed read. */
export function readDraft<T extends Record<string, unknown>>(key: string, defaults: T, name: string): T {
  try {
    const text = localStorage.getItem(key);
    if (!text) return { ...defaults };
    const stored = JSON.parse(text) as unknown;
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return { ...defaults };
    const record = stored as Record<string, unknown>;
    const merged = { ...defaults } as Record<string, unknown>;
    for (const field of Object.keys(defaults)) {
      if (typeof record[field] === typeof defaults[field]) merged[field] = record[field];
    }
    return merged as T;
  } catch (error) {
    console.error(`Failed to read ${name} draft:`, error);
    return { ...defaults };
  }
}

/** Writes the record, or removes the key for null; a failed write is logged and dropped. */
export function writeDraft(key: string, value: unknown, name: string): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch (error) {
    console.error(`Failed to store ${name} draft:`, error);
  }
}
