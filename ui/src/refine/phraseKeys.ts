// The rules of phrase keys: limits, ids, duplicate triggers and the expansion's variables.
import type { Snippet } from "../bindings/types";

export const TRIGGER_MAX = 60;
export const EXPANSION_MAX = 4000;
export const IMPORT_MAX_BYTES = 3_145_728;

export const VARIABLES = [
  { id: "date", token: "{{date}}", label: "Date", description: "Current date using your app language and time zone" },
  { id: "time", token: "{{time}}", label: "Time", description: "Current time using your app language and time zone" },
  {
    id: "clipboard",
    token: "{{clipboard}}",
    label: "Clipboard",
    description: "Text clipboard contents, resolved locally when the key runs",
  },
  {
    id: "selectedText",
    token: "{{selected_text}}",
    label: "Selected text",
    description: "The active text selection, resolved locally when the key runs",
  },
] as const;

const KNOWN = new Set(["date", "time", "clipboard", "selected_text"]);
const FORMATTED = new Set(["date", "time"]);
const TOKEN = /\{\{([^{}]*)\}\}/g;

export function newSnippetId(now = Date.now(), random = Math.random): string {
  let tail = "";
  while (tail.length < 6) tail += Math.floor(random() * 36).toString(36);
  return `snippet_${now}_${tail}`;
}

export const sameTrigger = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** True when another key (not `exceptId`) already uses the trigger. */
export function isDuplicateTrigger(snippets: readonly Snippet[], trigger: string, exceptId?: string): boolean {
  if (!trigger.trim()) return false;
  return snippets.some((s) => s.id !== exceptId && sameTrigger(s.trigger, trigger));
}

/** The tokens a key cannot resolve, as written. */
export function unsupportedVariables(expansion: string): string[] {
  const found: string[] = [];
  for (const match of expansion.matchAll(TOKEN)) {
    const content = match[1].trim();
    const colon = content.indexOf(":");
    const name = (colon < 0 ? content : content.slice(0, colon)).trim();
    const supported = colon < 0 ? KNOWN.has(name) : FORMATTED.has(name);
    if (!supported && !found.includes(match[0])) found.push(match[0]);
  }
  return found;
}

/** Appends a token, with a blank before it unless the text is empty or ends in whitespace. */
export function insertVariable(text: string, token: string): string {
  const joined = text === "" || /\s$/.test(text) ? text + token : `${text} ${token}`;
  return joined.slice(0, EXPANSION_MAX);
}

/** The expansion as it would read now; formatted date and time tokens show their format. */
export function previewExpansion(expansion: string, language: string, now = new Date()): string {
  return expansion.replace(TOKEN, (whole, inner: string) => {
    const content = inner.trim();
    const colon = content.indexOf(":");
    if (colon >= 0) {
      const name = content.slice(0, colon).trim();
      if (!FORMATTED.has(name)) return whole;
      return `[${name} format: ${content.slice(colon + 1).trim()}]`;
    }
    switch (content) {
      case "date":
        return safeFormat(language, { dateStyle: "medium" }, now);
      case "time":
        return safeFormat(language, { timeStyle: "short" }, now);
      case "clipboard":
        return "[clipboard text]";
      case "selected_text":
        return "[selected text]";
      default:
        return whole;
    }
  });
}

function safeFormat(language: string, options: Intl.DateTimeFormatOptions, now: Date): string {
  try {
    return new Intl.DateTimeFormat(language, options).format(now);
  } catch {
    return new Intl.DateTimeFormat("en", options).format(now);
  }
}

export const isJsonFileName = (name: string) => name.toLowerCase().endsWith(".json");
