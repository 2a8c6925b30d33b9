// The texts a history row derives from its entry: final text, title, snippet, time and day.
import type { HistoryEntry } from "../bindings/types";
import { formatBindingText } from "../settings/shortcuts/keyNames";

type TextFields = Pick<HistoryEntry, "pasted_text" | "post_processed_text" | "transcription_text">;

const HAS_WORD = /[\p{L}\p{N}]/u;
const usable = (text: string) => text !== "" && text !== "..." && HAS_WORD.test(text);

const texts = (entry: TextFields) =>
  [entry.pasted_text, entry.post_processed_text, entry.transcription_text].map((text) => (text ?? "").trim());

export function finalText(entry: TextFields): string {
  return texts(entry).find((text) => text !== "") ?? "";
}

export function snippet(entry: TextFields): string {
  const text = finalText(entry);
  if (text === "...") return "";
  if (text.length <= 140) return text;
  return `${text.slice(0, 140).trimEnd()}…`;
}

function firstSentence(text: string): string {
  const sentence = text.split(/(?<=[.!?])\s+/u)[0];
  if (sentence.length <= 72) return sentence;
  let cut = sentence.slice(0, 72);
  const blank = cut.lastIndexOf(" ");
  if (blank > 40) cut = cut.slice(0, blank);
  return `${cut.trimEnd()}…`;
}

export function displayTitle(entry: TextFields & Pick<HistoryEntry, "display_title" | "title">): string {
  const given = (entry.display_title ?? "").trim();
  if (usable(given)) return given;
  const source = texts(entry).find(usable);
  if (source) return firstSentence(source);
  return (entry.title ?? "").trim() || "Recording";
}

const comparable = (text: string) => text.toLowerCase().replace(/[\s.!?,;:…]+$/u, "");

/** True when the snippet adds nothing to the title. */
export function repeatsTitle(title: string, text: string): boolean {
  const a = comparable(title);
  const b = comparable(text);
  return a === "" || b === "" || a.startsWith(b) || b.startsWith(a);
}

// Formatters are costly to build and a list asks for hundreds of labels.
const formatters = new Map<string, Intl.DateTimeFormat>();
function formatter(language: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${language}|${JSON.stringify(options)}`;
  let made = formatters.get(key);
  if (!made) {
    made = new Intl.DateTimeFormat(language || undefined, options);
    formatters.set(key, made);
  }
  return made;
}

// The system's clock, 12 or 24 hours, asked once: every row's time would ask again.
let twelveHours: boolean | undefined;
function hour12(): boolean {
  if (twelveHours === undefined) {
    const cycle = formatter("", { hour: "numeric" }).resolvedOptions().hourCycle;
    twelveHours = cycle === "h11" || cycle === "h12";
  }
  return twelveHours;
}

const timeFormatter = (language: string) =>
  formatter(language, { hour: "2-digit", minute: "2-digit", hour12: hour12() });
const dayFormatter = (language: string) => formatter(language, { year: "numeric", month: "long", day: "numeric" });

/** Builds the formatters of the labels ahead, while the rows' data is still on its way. */
export function prepareDateLabels(language: string): void {
  timeFormatter(language).format(0);
  dayFormatter(language).format(0);
}

export function timeLabel(timestampSeconds: number, language: string): string {
  return timeFormatter(language).format(new Date(timestampSeconds * 1000));
}

export function durationLabel(durationMs: number | null | undefined): string | null {
  if (!durationMs || durationMs <= 0) return null;
  const total = Math.round(durationMs / 1000);
  const [h, m, s] = [Math.floor(total / 3600), Math.floor((total % 3600) / 60), total % 60];
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export function dayKey(timestampSeconds: number): string {
  const date = new Date(timestampSeconds * 1000);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function dayLabel(timestampSeconds: number, language: string, today: string, now = Date.now()): string {
  if (dayKey(timestampSeconds) === dayKey(now / 1000)) return today;
  return dayFormatter(language).format(new Date(timestampSeconds * 1000));
}

export function entryApp(entry: Pick<HistoryEntry, "screen_context_metadata">): string {
  const meta = entry.screen_context_metadata;
  return (meta?.active_app_name ?? "").trim() || (meta?.active_app_bundle_id ?? "").trim();
}

/** Runs of entries of one day, newest first. */
export function groupByDay<T extends Pick<HistoryEntry, "timestamp">>(entries: T[]): { day: string; entries: T[] }[] {
  const groups: { day: string; entries: T[] }[] = [];
  for (const entry of [...entries].sort((a, b) => b.timestamp - a.timestamp)) {
    const day = dayKey(entry.timestamp);
    const last = groups[groups.length - 1];
    if (last?.day === day) last.entries.push(entry);
    else groups.push({ day, entries: [entry] });
  }
  return groups;
}

/** "cmd+shift+space" → "Super + Shift + Space" on Linux; empty → null. */
export function shortcutText(binding: string | null | undefined): string | null {
  return binding ? formatBindingText(binding) : null;
}
