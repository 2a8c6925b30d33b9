// What the transcript view reads from an entry: word tokens, speaker turns and labels, and the
// speaker analysis texts.
import type { HistoryEntry } from "../bindings/types";
import { translate } from "../stores/translate";

export interface Token {
  text: string;
  word: boolean;
}

// Every character is either in a word run or in the run between words, so the tokens join back to
// the text as it was.
const TOKEN = /[\p{L}\p{N}\p{M}]+(?:['’][\p{L}\p{N}\p{M}]+)?|[^\p{L}\p{N}\p{M}]+/gu;
const HAS_WORD = /[\p{L}\p{N}]/u;

export function tokenize(text: string): Token[] {
  return Array.from(text.matchAll(TOKEN), ([part]) => ({ text: part, word: HAS_WORD.test(part) }));
}

export function replaceToken(tokens: Token[], index: number, text: string): string {
  return tokens.map((token, i) => (i === index ? text : token.text)).join("");
}

export interface SpeakerTurn {
  speakerId: string;
  text: string;
}

function parseJson(text: string | null | undefined): unknown {
  try {
    return JSON.parse(text ?? "");
  } catch {
    return null;
  }
}

const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");

export function speakerTurns(json: string | null | undefined): SpeakerTurn[] {
  const items = parseJson(json);
  if (!Array.isArray(items)) return [];
  const turns: SpeakerTurn[] = [];
  for (const item of items) {
    const speakerId = trimmed(item?.speaker_id);
    const text = trimmed(item?.text);
    if (!speakerId || !text) continue;
    const last = turns.at(-1);
    if (last?.speakerId === speakerId) last.text = `${last.text} ${text}`;
    else turns.push({ speakerId, text });
  }
  return turns;
}

export function speakerNames(json: string | null | undefined): Record<string, string> {
  const names = parseJson(json);
  if (typeof names !== "object" || names === null || Array.isArray(names)) return {};
  return Object.fromEntries(Object.entries(names).filter(([, name]) => typeof name === "string")) as Record<
    string,
    string
  >;
}

export function defaultSpeakerLabel(id: string): string {
  if (id === "") return translate("dictate.transcript.speaker", "Speaker");
  const number = /^SPEAKER[_-]?(\d+)$/i.exec(id)?.[1] ?? /^(\d+)$/.exec(id)?.[1];
  if (number === undefined) return id;
  return translate("dictate.transcript.speakerNumber", "Speaker {{number}}", { number: Number(number) + 1 });
}

export function speakerLabel(id: string, names: Record<string, string>): string {
  return (names[id] ?? "").trim() || defaultSpeakerLabel(id);
}

/**
 * The names to store after renaming `id` to `name`, or null when nothing changes: a blank name or
 * the default label removes the speaker's name.
 */
export function renamedSpeakers(
  names: Record<string, string>,
  id: string,
  name: string,
): Record<string, string> | null {
  const wanted = name.trim();
  const current = (names[id] ?? "").trim();
  if (wanted === "" || wanted === defaultSpeakerLabel(id)) {
    if (!(id in names)) return null;
    const { [id]: _removed, ...rest } = names;
    return rest;
  }
  if (wanted === current) return null;
  return { ...names, [id]: wanted };
}

const ERROR_LENGTH = 240;

export function cleanedSpeakerError(error: string | null | undefined): string | null {
  const text = error ?? "";
  if (text.trim() === "") return null;
  const lower = text.toLowerCase();
  if (lower.includes("model required"))
    return translate("dictate.transcript.chooseModelFirst", "Choose a Speaker Isolation model first.");
  if (["traceback", "[broadcast_shapes]", "cannot be broadcast"].some((mark) => lower.includes(mark))) {
    return translate("dictate.transcript.analysisFailed", "Speaker analysis failed.");
  }
  const line =
    text
      .split(/\r?\n/)
      .map((part) => part.trim())
      .find((part) => part !== "") ?? "";
  return line.length > ERROR_LENGTH ? `${line.slice(0, ERROR_LENGTH)}…` : line;
}

type SpeakerFields = Pick<HistoryEntry, "speaker_status" | "speaker_count" | "speaker_error" | "speaker_model_id">;

export function speakerStatusLine(entry: SpeakerFields, running: boolean): string {
  if (running || entry.speaker_status === "running")
    return translate("dictate.transcript.analyzing", "Analyzing speakers…");
  if (entry.speaker_status === "failed") {
    return (
      cleanedSpeakerError(entry.speaker_error) ??
      translate("dictate.transcript.analysisFailed", "Speaker analysis failed.")
    );
  }
  if (entry.speaker_status !== "complete") {
    return translate(
      "dictate.transcript.hint",
      "Select any word to correct it. Genuine fixes are saved to your dictionary.",
    );
  }
  const count = entry.speaker_count ?? 0;
  if (count === 0)
    return translate("dictate.transcript.noSpeakers", "Speaker analysis finished, but no speakers were labeled.");
  const line =
    count === 1
      ? translate("dictate.transcript.oneSpeaker", "1 speaker detected")
      : translate("dictate.transcript.speakersIdentified", "{{count}} speakers identified", { count });
  const model = (entry.speaker_model_id ?? "").trim();
  return model ? `${line} · ${model}` : line;
}

/** Minutes and two-digit seconds; anything negative or not a number reads 0:00. */
export function clockTime(seconds: number): string {
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}
