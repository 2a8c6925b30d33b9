// The rules of the Generated audio library: orders, day groups, job progress, labels and the
// view-only clip adjustments.
import type { StoryAudioItem, StoryRenderJobSummary } from "../../bindings/types";

export type Translate = (key: string, options: Record<string, unknown>) => string;

export function sortItems(items: StoryAudioItem[]): StoryAudioItem[] {
  return [...items].sort((a, b) => Number(b.starred) - Number(a.starred) || b.created_at_ms - a.created_at_ms);
}

const dayKey = (ms: number) => {
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) ? "invalid" : `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
};

/** Runs of items (in their order) made the same local day, with their label. */
export function dayGroups(
  items: StoryAudioItem[],
  language: string,
  now = Date.now(),
  t: Translate,
): { label: string; items: StoryAudioItem[] }[] {
  const groups: { key: string; label: string; items: StoryAudioItem[] }[] = [];
  for (const item of items) {
    const key = dayKey(item.created_at_ms);
    const last = groups[groups.length - 1];
    if (last && last.key === key) {
      last.items.push(item);
      continue;
    }
    const label =
      key === "invalid"
        ? t("storyAudio.unknownDate", { defaultValue: "Unknown date" })
        : key === dayKey(now)
          ? t("storyAudio.today", { defaultValue: "Today" })
          : new Date(item.created_at_ms).toLocaleDateString(language || undefined, {
              month: "long",
              day: "numeric",
              year: "numeric",
            });
    groups.push({ key, label, items: [item] });
  }
  return groups;
}

export const isActiveJob = (job: Pick<StoryRenderJobSummary, "status">) =>
  job.status === "queued" || job.status === "rendering" || job.status === "assembling";

export function sortJobs(jobs: StoryRenderJobSummary[]): StoryRenderJobSummary[] {
  const position = (job: StoryRenderJobSummary) => job.queue_position ?? Number.POSITIVE_INFINITY;
  return [...jobs].sort(
    (a, b) =>
      Number(isActiveJob(b)) - Number(isActiveJob(a)) || position(a) - position(b) || a.created_at_ms - b.created_at_ms,
  );
}

export function jobPercent(job: Pick<StoryRenderJobSummary, "status" | "current_line" | "total_lines">): number {
  if (job.status === "completed") return 100;
  if (job.status === "assembling") return 92;
  if (job.status === "queued") return 8;
  const lines =
    job.total_lines <= 0 ? 8 : Math.min(90, Math.max(8, Math.round((job.current_line / job.total_lines) * 90)));
  return job.status === "failed" || job.status === "cancelled" ? Math.max(8, lines) : lines;
}

export function rateLabel(hz: number): string {
  if (hz < 1000) return `${hz} Hz`;
  return `${Number((hz / 1000).toFixed(1))} kHz`;
}

export function saveRates(itemRate: number | null | undefined): number[] {
  return [...new Set([itemRate || 24000, 16000, 24000, 44100, 48000])];
}

export const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5, 2];

export function durationText(ms: number): string {
  const seconds = Math.round(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

export function elapsedText(ms: number): string {
  const seconds = Math.max(1, Math.round(ms / 1000));
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, "0")}s`;
}

export function clockText(ms: number, language: string): string {
  const date = new Date(ms);
  if (Number.isNaN(date.getTime())) return "Unknown";
  return date.toLocaleTimeString(language || undefined, { hour: "numeric", minute: "2-digit" });
}

export function linesLabel(item: Pick<StoryAudioItem, "line_count">, t: Translate): string {
  if (item.line_count <= 0) return t("storyAudio.audioFile", { defaultValue: "Audio file" });
  return item.line_count === 1
    ? t("storyAudio.oneLine", { defaultValue: "{{count}} line", count: 1 })
    : t("storyAudio.manyLines", { defaultValue: "{{count}} lines", count: item.line_count });
}

export interface Clip {
  id: string;
  line_number: number;
  speaker: string;
  offset_ms: number;
  duration_ms: number;
  waveform_peaks: number[];
}

const MIN_CLIP_MS = 250;

/** A clip's shown length changed by `delta`, never below 250 ms. */
export const resizeClip = (clip: Clip, delta: number): Clip => ({
  ...clip,
  duration_ms: Math.max(MIN_CLIP_MS, clip.duration_ms + delta),
});
/** A clip moved by `delta`, never before the start. */
export const nudgeClip = (clip: Clip, delta: number): Clip => ({
  ...clip,
  offset_ms: Math.max(0, clip.offset_ms + delta),
});

/** Left and width of each clip box in percent of the timeline; a box is never under 3 %. */
export function clipBoxes(clips: Clip[], itemMs: number, audioMs: number): { left: number; width: number }[] {
  const length = Math.max(itemMs, audioMs, ...clips.map((c) => c.offset_ms + c.duration_ms), 1);
  return clips.map((clip) => ({
    left: (clip.offset_ms / length) * 100,
    width: Math.max(3, (clip.duration_ms / length) * 100),
  }));
}

export const sortClips = (clips: Clip[]) =>
  [...clips].sort((a, b) => a.offset_ms - b.offset_ms || a.line_number - b.line_number);

/** +1 for the next item (a swipe left), -1 for the previous, 0 for no swipe. */
export function swipeStep(dx: number, dy: number): number {
  if (Math.abs(dx) < 64 || Math.abs(dx) < 1.4 * Math.abs(dy)) return 0;
  return dx < 0 ? 1 : -1;
}

/** The selection kept while its item exists, else the first item, else none. */
export const keptSelection = (items: StoryAudioItem[], selected: string | null) =>
  items.some((i) => i.id === selected) ? selected : (items[0]?.id ?? null);
