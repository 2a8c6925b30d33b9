// The script drawn under its field: speaker labels bold in the accent colour (danger with a wavy
// line when not in the cast), and bracket and parenthesis cues as chips.
import type { ReactNode } from "react";
import { comparedName } from "./storyScript";

const CUE = /\[[^\]\n]{1,220}\]|\([^()\n]{1,80}\)/g;

export interface ChipSpan {
  start: number;
  end: number;
  text: string;
}

/** The cue chip the offset falls on (its first character up to its last), if any. */
export function chipAt(text: string, offset: number): ChipSpan | null {
  const lineStart = text.lastIndexOf("\n", offset - 1) + 1;
  const lineEnd = text.indexOf("\n", offset);
  const line = text.slice(lineStart, lineEnd === -1 ? text.length : lineEnd);
  for (const match of line.matchAll(CUE)) {
    const start = lineStart + (match.index ?? 0);
    const end = start + match[0].length;
    if (offset >= start && offset < end) return { start, end, text: match[0] };
  }
  return null;
}

/**
 * The text with the chip taken from `source` and put in at `drop` (an offset of the text before
 * the move), and the caret after it; null when the drop lies within the chip's own span or the
 * text at `source` is no longer the chip.
 */
export function moveChip(
  text: string,
  source: number,
  chip: string,
  drop: number,
): { text: string; caret: number } | null {
  if (!chip || text.slice(source, source + chip.length) !== chip) return null;
  if (drop >= source && drop <= source + chip.length) return null;
  const without = text.slice(0, source) + text.slice(source + chip.length);
  const at = drop > source ? drop - chip.length : drop;
  return { text: without.slice(0, at) + chip + without.slice(at), caret: at + chip.length };
}

function cues(text: string, key: string): ReactNode[] {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const match of text.matchAll(CUE)) {
    const start = match.index ?? 0;
    if (start > at) parts.push(text.slice(at, start));
    const kind = match[0].startsWith("[sound ") ? "sound" : "tag";
    parts.push(
      <span key={`${key}-${start}`} className={`script-chip script-chip--${kind}`}>
        {match[0]}
      </span>,
    );
    at = start + match[0].length;
  }
  if (at < text.length) parts.push(text.slice(at));
  return parts;
}

/** One block per script line, with its speaker label and cue chips. */
export function ScriptHighlight({ text, speakers }: { text: string; speakers: Set<string> }) {
  return (
    <div className="script-highlight" aria-hidden="true">
      {text.split("\n").map((line, index) => {
        const key = String(index);
        const colon = line.indexOf(":");
        const lead = line.length - line.trimStart().length;
        const label = colon > 0 ? line.slice(lead, colon) : "";
        if (!label.trim())
          return (
            <div key={key} className="script-highlight__line">
              {cues(line, key)}
              {"\u200b"}
            </div>
          );
        const known = speakers.has(comparedName(label));
        return (
          <div key={key} className="script-highlight__line">
            {line.slice(0, lead)}
            <strong className={known ? "script-speaker" : "script-speaker script-speaker--unknown"}>{label}</strong>
            <span className="script-colon">:</span>
            {cues(line.slice(colon + 1), key)}
          </div>
        );
      })}
    </div>
  );
}
