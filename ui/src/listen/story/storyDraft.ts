// The Story Studio draft kept across restarts, read back field by field, and the cast it starts with.
import type { VoicePreset } from "../../voices/voiceTypes";
import type { AudioEffect, CastMember } from "./storyScript";

export const STORY_DRAFT_KEY = "wim-dax-story-studio-draft-v1";
export const DEFAULT_SCRIPT =
  "Narrator: The city lights flickered awake.\nHero: I know that voice.\nGuide: Then follow it.";
export type StoryTool = "script" | "cast" | "sound";
const EFFECTS: AudioEffect[] = ["clean", "voice_polish", "radio", "warm_room"];

export interface StoryStudioDraft {
  projectId: string;
  cast: CastMember[];
  scriptText: string;
  pauseMs: number;
  activeTool: StoryTool;
  lineInstructions: Record<string, string>;
  audioEffect: AudioEffect;
}

export const newId = () => crypto.randomUUID();

export const clampPause = (value: unknown) => {
  const number = typeof value === "number" ? value : Number(value);
  return Number.isFinite(number) ? Math.min(10000, Math.max(0, Math.round(number))) : 0;
};

function readCast(value: unknown): CastMember[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    if (!entry || typeof entry !== "object") return [];
    const row = entry as Record<string, unknown>;
    if (typeof row.characterName !== "string" || typeof row.presetId !== "string") return [];
    return [
      {
        id: typeof row.id === "string" && row.id ? row.id : newId(),
        characterName: row.characterName,
        presetId: row.presetId,
      },
    ];
  });
}

function readInstructions(value: unknown): Record<string, string> {
  if (!value || typeof value !== "object" || Array.isArray(value)) return {};
  return Object.fromEntries(
    Object.entries(value as Record<string, unknown>).filter(
      (e): e is [string, string] => /^\d+$/.test(e[0]) && typeof e[1] === "string",
    ),
  );
}

/** The stored draft; an empty project id is replaced by a new one, which is written back. */
export function readStoryDraft(): StoryStudioDraft {
  let stored: Record<string, unknown> = {};
  try {
    const text = localStorage.getItem(STORY_DRAFT_KEY);
    const parsed = text ? (JSON.parse(text) as unknown) : {};
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) stored = parsed as Record<string, unknown>;
  } catch (error) {
    console.error("Failed to read Story Studio draft:", error);
  }
  const projectId = typeof stored.projectId === "string" && stored.projectId.trim() ? stored.projectId : "";
  const draft: StoryStudioDraft = {
    projectId: projectId || newId(),
    cast: readCast(stored.cast),
    // A new or emptied draft opens on the example script.
    scriptText: typeof stored.scriptText === "string" && stored.scriptText ? stored.scriptText : DEFAULT_SCRIPT,
    pauseMs: typeof stored.pauseMs === "number" && Number.isFinite(stored.pauseMs) ? clampPause(stored.pauseMs) : 500,
    activeTool: stored.activeTool === "cast" || stored.activeTool === "sound" ? stored.activeTool : "script",
    lineInstructions: readInstructions(stored.lineInstructions),
    audioEffect: EFFECTS.includes(stored.audioEffect as AudioEffect) ? (stored.audioEffect as AudioEffect) : "clean",
  };
  if (!projectId) writeStoryDraft(draft);
  return draft;
}

export function writeStoryDraft(draft: StoryStudioDraft): void {
  try {
    localStorage.setItem(STORY_DRAFT_KEY, JSON.stringify(draft));
  } catch (error) {
    console.error("Failed to store Story Studio draft:", error);
  }
}

const ROW_NAMES = ["Narrator", "Hero", "Guide"];
export const castRowName = (index: number) => ROW_NAMES[index] ?? `Character ${index + 1}`;

/** An empty cast gets its three rows; rows whose preset is gone get the first preset. */
export function repairCast(cast: CastMember[], presets: VoicePreset[]): CastMember[] {
  if (presets.length === 0) return cast;
  const ids = presets.map((p) => p.id);
  if (cast.length === 0) {
    return ROW_NAMES.map((characterName, index) => ({
      id: newId(),
      characterName,
      presetId: ids[Math.min(index, ids.length - 1)],
    }));
  }
  return cast.map((row) => (ids.includes(row.presetId) ? row : { ...row, presetId: ids[0] }));
}

export interface Snapshot {
  text: string;
  start: number;
  end: number;
}

const LIMIT = 150;
const same = (a: Snapshot | undefined, b: Snapshot) =>
  !!a && a.text === b.text && a.start === b.start && a.end === b.end;

/** Undo and redo of the script: at most 150 states each way, an equal state never kept twice. */
export class ScriptHistory {
  private undoStack: Snapshot[] = [];
  private redoStack: Snapshot[] = [];

  /** Keeps `before` as the state an undo returns to; any new edit drops the redo states. */
  record(before: Snapshot): void {
    this.redoStack = [];
    if (same(this.undoStack[this.undoStack.length - 1], before)) return;
    this.undoStack.push(before);
    if (this.undoStack.length > LIMIT) this.undoStack.shift();
  }

  undo(current: Snapshot): Snapshot | null {
    const previous = this.undoStack.pop();
    if (!previous) return null;
    this.redoStack.push(current);
    if (this.redoStack.length > LIMIT) this.redoStack.shift();
    return previous;
  }

  redo(current: Snapshot): Snapshot | null {
    const next = this.redoStack.pop();
    if (!next) return null;
    this.undoStack.push(current);
    if (this.undoStack.length > LIMIT) this.undoStack.shift();
    return next;
  }
}
