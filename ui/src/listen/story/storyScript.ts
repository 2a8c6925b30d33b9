// Reading a Story Studio script: its dialogue lines, the problems that stop a render, its title
// and the render request.
import type { StoryRenderRequest } from "../../bindings/types";

export interface CastMember {
  id: string;
  characterName: string;
  presetId: string;
}

export interface ParsedLine {
  speaker: string;
  text: string;
  lineNumber: number;
}

export type AudioEffect = "clean" | "voice_polish" | "radio" | "warm_room";

const SOUND_TAG = /\[sound\s[^\]\n]{1,512}\]/g;
const ATTRIBUTE = /([A-Za-z_][A-Za-z0-9_-]*)\s*=\s*"([^"]*)"/g;

/** A name as the cast compares it: trimmed and lower-cased in the user's locale. */
export const comparedName = (name: string) => name.trim().toLocaleLowerCase();

const collapse = (text: string) => text.replace(/\s{2,}/g, " ").trim();

export function parseScript(script: string): { lines: ParsedLine[]; errors: string[] } {
  const lines: ParsedLine[] = [];
  const errors: string[] = [];
  script.split(/\r?\n/).forEach((raw, index) => {
    const lineNumber = index + 1;
    if (!raw.trim()) return;
    const colon = raw.indexOf(":");
    if (colon < 0) {
      if (raw.replace(SOUND_TAG, "").trim() === "") return;
      errors.push(`Line ${lineNumber} needs "Character: dialogue".`);
      return;
    }
    const speaker = raw.slice(0, colon).trim();
    const dialogue = raw.slice(colon + 1).trim();
    const hasTag = new RegExp(SOUND_TAG.source).test(dialogue);
    const text = collapse(dialogue.replace(SOUND_TAG, " "));
    if (!speaker || (!text && !hasTag)) {
      errors.push(`Line ${lineNumber} needs both a character and dialogue.`);
      return;
    }
    if (text) lines.push({ speaker, text, lineNumber });
  });
  return { lines, errors };
}

function soundTagErrors(script: string, soundIds: string[]): string[] {
  const errors: string[] = [];
  script.split(/\r?\n/).forEach((raw, index) => {
    const n = index + 1;
    for (const tag of raw.match(SOUND_TAG) ?? []) {
      const attributes = new Map<string, string>();
      for (const [, name, value] of tag.matchAll(ATTRIBUTE)) attributes.set(name.toLowerCase(), value.trim());
      const id = attributes.get("id");
      if (!id) {
        errors.push(`Line ${n}: sound tags need id="..." from the Sounds picker.`);
        continue;
      }
      const mode = (attributes.get("mode") ?? "insert").toLowerCase();
      if (mode !== "insert" && mode !== "overlay")
        errors.push(`Line ${n}: sound tag mode must be "insert" or "overlay".`);
      if (soundIds.length > 0 && !soundIds.includes(id))
        errors.push(`Line ${n}: sound cue "${id}" is not in this project.`);
    }
    const open = raw.lastIndexOf("[sound");
    if (open >= 0 && !raw.slice(open).includes("]")) errors.push(`Line ${n}: sound tag is missing a closing ].`);
  });
  return errors;
}

export interface ValidationInput {
  script: string;
  cast: CastMember[];
  presetIds: string[];
  soundIds: string[];
}

/** Every problem in the order the editor lists them, each once. */
export function validateStory({ script, cast, presetIds, soundIds }: ValidationInput): {
  lines: ParsedLine[];
  errors: string[];
} {
  const parsed = parseScript(script);
  const errors = [...parsed.errors];
  if (cast.length === 0) errors.push("Add at least one character.");
  const seen = new Set<string>();
  for (const member of cast) {
    const name = member.characterName.trim();
    if (!name) {
      errors.push("Every cast member needs a character name.");
      continue;
    }
    if (seen.has(comparedName(name))) errors.push(`Duplicate character name "${name}".`);
    seen.add(comparedName(name));
    if (!member.presetId || !presetIds.includes(member.presetId))
      errors.push(`Choose a saved voice preset for "${name}".`);
  }
  if (!script.trim()) errors.push("Write a script before generating audio.");
  for (const line of parsed.lines) {
    if (!seen.has(comparedName(line.speaker)))
      errors.push(`Line ${line.lineNumber}: "${line.speaker}" appears in the script but is not in the cast.`);
  }
  errors.push(...soundTagErrors(script, soundIds));
  return { lines: parsed.lines, errors: [...new Set(errors)] };
}

const TITLE_LIMIT = 72;

export function storyTitle(lines: ParsedLine[]): string {
  const first = lines.find((line) => line.text.trim());
  const text = first ? collapse(first.text.replace(/\[[^\]]*\]/g, " ")) : "";
  if (!text) return "Untitled Story";
  if (text.length <= TITLE_LIMIT) return text;
  let cut = text.slice(0, TITLE_LIMIT);
  const space = cut.lastIndexOf(" ");
  if (space > TITLE_LIMIT * 0.6) cut = cut.slice(0, space).trimEnd();
  return `${cut}…`;
}

/** The cue the Sounds popover inserts: quotes become single quotes, line breaks spaces. */
export function soundCue(id: string, title: string, mode: "insert" | "overlay"): string {
  const clean = (text: string) => text.replace(/"/g, "'").replace(/\r?\n/g, " ").trim();
  return `[sound id="${clean(id)}" mode="${mode}" title="${clean(title)}"] `;
}

export interface RenderDraft {
  projectId: string;
  cast: CastMember[];
  scriptText: string;
  pauseMs: number;
  lineInstructions: Record<string, string>;
  audioEffect: AudioEffect;
}

export function renderRequest(draft: RenderDraft, lines: ParsedLine[], renderId: string): StoryRenderRequest {
  const dialogue = new Set(lines.map((line) => line.lineNumber));
  return {
    render_id: renderId,
    project_id: draft.projectId,
    title: storyTitle(lines),
    cast: draft.cast.map((member) => ({ character_name: member.characterName.trim(), preset_id: member.presetId })),
    script_text: draft.scriptText,
    pause_ms_between_lines: draft.pauseMs,
    line_instructions: Object.entries(draft.lineInstructions)
      .filter(([line, text]) => dialogue.has(Number(line)) && text.trim())
      .map(([line, text]) => ({ line_number: Number(line), style_instructions: text.trim() })),
    audio_effect: draft.audioEffect,
  } as StoryRenderRequest;
}

/** The label of a preset made from a listed voice, as the cast picker names it. */
export function voicePresetLabel(modelLabel: string, voiceLabel: string | null): string {
  if (!voiceLabel) return modelLabel;
  return modelLabel === "System Voices" ? voiceLabel : `${modelLabel} - ${voiceLabel}`;
}
