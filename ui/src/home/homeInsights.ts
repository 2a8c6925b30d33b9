// What the home cards say about all entries: busiest weekday and hour, main app, favourite word.
import type { HistoryEntry } from "../bindings/types";
import { finalText } from "./historyText";

const STOP_WORDS = new Set(
  (
    "the and for that this with you your are but not have has had was were will would can could should from " +
    "they them then than there here what when where just like about into onto over under again really"
  ).split(" "),
);

const WORD = /[\p{L}\p{N}][\p{L}\p{N}'’-]{2,}/gu;

/** The most frequent value; among equal counts, the first met (the list is newest first). */
export function mostFrequent<T>(values: T[]): T | null {
  const counts = new Map<T, number>();
  for (const value of values) counts.set(value, (counts.get(value) ?? 0) + 1);
  let best: T | null = null;
  let bestCount = 0;
  // Map keeps first-seen order, so a later value must beat the count to win.
  for (const [value, count] of counts) {
    if (count > bestCount) {
      best = value;
      bestCount = count;
    }
  }
  return best;
}

function appName(entry: HistoryEntry): string | null {
  const meta = entry.screen_context_metadata;
  const name = (meta?.active_app_name ?? "").trim();
  if (name) return name;
  const bundle = (meta?.active_app_bundle_id ?? "").trim();
  if (!bundle) return null;
  return bundle
    .split(".")
    .pop()!
    .replace(/[-_]+/g, " ")
    .split(" ")
    .filter(Boolean)
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(" ");
}

function words(entries: HistoryEntry[], language: string): string[] {
  return entries.flatMap((entry) =>
    Array.from(finalText(entry).toLocaleLowerCase(language).matchAll(WORD), (match) =>
      match[0].replace(/^['’-]+|['’-]+$/gu, ""),
    ).filter((word) => word.length > 2 && !STOP_WORDS.has(word)),
  );
}

export interface HomeInsights {
  day: string | null;
  time: string | null;
  app: string | null;
  word: string | null;
}

export function homeInsights(entries: HistoryEntry[], language: string): HomeInsights {
  const dates = entries.map((entry) => new Date(entry.timestamp * 1000));
  const weekday = mostFrequent(dates.map((date) => date.getDay()));
  const hour = mostFrequent(dates.map((date) => date.getHours()));
  const word = mostFrequent(words(entries, language));
  return {
    day:
      weekday === null
        ? null
        : new Intl.DateTimeFormat(language, { weekday: "long" }).format(new Date(2024, 0, 7 + weekday)),
    time:
      hour === null ? null : new Intl.DateTimeFormat(language, { hour: "numeric" }).format(new Date(2024, 0, 1, hour)),
    app: mostFrequent(entries.map(appName).filter((name): name is string => name !== null)),
    word: word === null ? null : word.charAt(0).toLocaleUpperCase(language) + word.slice(1),
  };
}
