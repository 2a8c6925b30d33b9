// The script drawn under its field: speaker labels bold in the accent colour (danger with a wavy
// line when not in the cast), and bracket and parenthesis cues as chips.
import type { ReactNode } from "react";
import { comparedName } from "./storyScript";

const CUE = /\[[^\]\n]{1,220}\]|\([^()\n]{1,80}\)/g;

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
        if (!label.trim()) return <div key={key} className="script-highlight__line">{cues(line, key)}{"\u200b"}</div>;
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
