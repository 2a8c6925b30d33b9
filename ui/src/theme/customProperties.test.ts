import { describe, expect, it } from "vitest";
import { themeSheet } from "./themeSheet";

const SHEETS = import.meta.glob<string>("../**/*.css", { query: "?raw", import: "default", eager: true });
// Pages also set properties inline (style objects, setProperty), so a name written there counts.
const SCRIPTS = import.meta.glob<string>(["../**/*.ts", "../**/*.tsx", "!../**/*.test.*"], {
  query: "?raw",
  import: "default",
  eager: true,
});

const DECLARED = /(?:^|[{;\s])(--[\w-]+)\s*:/g;
const SET_IN_SCRIPT = /["'`](--[\w-]+)["'`](?:\s+as\s+string\])?\s*[:,)]/g;
const READ_BARE = /var\(\s*(--[\w-]+)\s*\)/g;
// A fallback hides a name no theme defines: the page then shows the fallback's colour in every
// theme (white dialogs in the dark themes).
const READ_ANY = /var\(\s*(--[\w-]+)\s*[,)]/g;

const names = (texts: string[], pattern: RegExp) =>
  new Set(texts.flatMap((text) => [...text.matchAll(pattern)].map(([, name]) => name)));

describe("custom properties", () => {
  it("defines every property that a style sheet reads, with or without a fallback", () => {
    const sheets = Object.entries(SHEETS);
    expect(sheets.length).toBeGreaterThan(10);
    expect(sheets.filter(([, text]) => !text.trim()).map(([file]) => file)).toEqual([]);
    const defined = new Set([
      ...names([themeSheet(), ...sheets.map(([, text]) => text)], DECLARED),
      ...names(Object.values(SCRIPTS), SET_IN_SCRIPT),
    ]);
    const missing = (pattern: RegExp) =>
      sheets.flatMap(([file, text]) =>
        [...names([text], pattern)].filter((name) => !defined.has(name)).map((name) => `${file}: ${name}`),
      );
    expect(missing(READ_BARE)).toEqual([]);
    expect(missing(READ_ANY)).toEqual([]);
  });
});
