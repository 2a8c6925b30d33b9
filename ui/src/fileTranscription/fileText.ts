// What the file workspace derives from paths, sizes, emotion scores and its run state.
import type { EmotionScore } from "../bindings/types";
import { translate } from "../stores/translate";

export const MEDIA_EXTENSIONS = [
  "wav",
  "mp3",
  "m4a",
  "aac",
  "flac",
  "ogg",
  "oga",
  "opus",
  "wma",
  "mp4",
  "mov",
  "m4v",
  "webm",
  "mkv",
  "3gp",
];
export const DOCUMENT_EXTENSIONS = ["pdf", "docx", "epub", "txt", "text", "md", "markdown"];

export function fileName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).at(-1) ?? path;
}

export function extensionOf(path: string): string {
  const name = fileName(path);
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
}

export const isDocument = (path: string) => DOCUMENT_EXTENSIONS.includes(extensionOf(path));

/** The name a subtitle export proposes: the file's name without its extension, or "transcript". */
export function subtitleName(selected: string | null, format: "srt" | "vtt"): string {
  const name = selected ? fileName(selected) : "";
  const dot = name.lastIndexOf(".");
  const stem = dot > 0 ? name.slice(0, dot) : name;
  return `${stem || "transcript"}.${format}`;
}

const UNITS = ["B", "KB", "MB", "GB"];

export function fileSizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 KB";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const shown = value >= 10 || unit === 0 ? Math.round(value).toString() : value.toFixed(1);
  return `${shown} ${UNITS[unit]}`;
}

export interface EmotionBar {
  label: string;
  width: number;
  percent: number;
}

export function emotionBars(scores: EmotionScore[]): EmotionBar[] {
  return [...scores]
    .sort((a, b) => b.score - a.score)
    .slice(0, 5)
    .map(({ label, score }) => ({
      label,
      width: Math.max(2, Math.round(score * 100)),
      percent: Math.round(score * 100),
    }));
}

export type ProcessingMode = "transcribe" | "clean_transcribe";

export interface RunState {
  running: boolean;
  error: string | null;
  transcript: string;
  cleanedPath: string | null;
  mode: ProcessingMode;
}

/** The file view's status: label, detail and whether it spins. */
export function fileStatus(state: RunState): { label: string; detail: string; busy: boolean } {
  if (state.running) {
    const label =
      state.mode === "clean_transcribe"
        ? translate("dictate.files.status.cleaning", "Cleaning and transcribing {{count}} file", { count: 1 })
        : translate("dictate.files.status.transcribing", "Transcribing {{count}} file", { count: 1 });
    return {
      label,
      detail: translate("dictate.files.status.remaining", "{{count}} remaining", { count: 0 }),
      busy: true,
    };
  }
  if (state.error) {
    return {
      label: translate("dictate.files.status.attention", "Needs attention"),
      detail: translate("dictate.files.status.stopped", "{{count}} file stopped", { count: 1 }),
      busy: false,
    };
  }
  if (state.transcript) {
    const label =
      state.mode === "clean_transcribe" && state.cleanedPath
        ? translate("dictate.files.status.cleanedTranscript", "Cleaned transcript ready")
        : translate("dictate.files.status.transcript", "Transcript ready");
    return {
      label,
      detail: translate("dictate.files.status.complete", "{{count}} file complete", { count: 1 }),
      busy: false,
    };
  }
  if (state.cleanedPath) {
    return {
      label: translate("dictate.files.status.cleaned", "Cleaned audio ready"),
      detail: fileName(state.cleanedPath),
      busy: false,
    };
  }
  return {
    label: translate("dictate.files.status.ready", "Ready"),
    detail: translate("dictate.files.status.idle", "No files transcribing"),
    busy: false,
  };
}
