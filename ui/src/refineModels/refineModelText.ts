// Texts of a refine model card: size, description, slugs and progress.
import type { RefineModelDescriptor } from "../bindings/types";

const SIZE_TABLE: Record<string, string> = {
  "llama-3.2-3b-instruct-q4_k_m": "~2.0 GB",
  "llama-3.2-1b-instruct-q4_k_m": "~0.8 GB",
  "qwen2.5-1.5b-instruct-q4_k_m": "~1.0 GB",
  "qwen2.5-0.5b-instruct-q4_k_m": "~0.4 GB",
  "phi-4-mini-instruct-q4_k_m": "~2.5 GB",
  "lfm2-1.2b-tool-q4_k_m": "~0.8 GB",
  "minicpm5-2b-q4km": "~1.6 GB",
  "openbmb/minicpm5-2b": "~1.6 GB",
};

const WRITTEN_SIZE = /~?\s*(\d+(?:\.\d+)?)\s*(gb|mb)\b/i;
const MANAGED = new Set(["managed_provider"]);

type Model = Pick<
  RefineModelDescriptor,
  | "id"
  | "title"
  | "description"
  | "note"
  | "runtime_provider_id"
  | "runtime_model_id"
  | "source_repo_id"
  | "source_file_name"
  | "source_kind"
>;

export function estimateSize(texts: readonly (string | null | undefined)[]): string | null {
  const joined = texts.filter(Boolean).join(" ").toLowerCase();
  const match = joined.match(/(?:^|[^a-z0-9.])(\d+(?:\.\d+)?)\s*([bm])(?![a-z0-9])/);
  let billions: number | null = match ? Number(match[1]) / (match[2] === "m" ? 1000 : 1) : null;
  if (billions === null && (joined.includes("phi-3.5-mini") || joined.includes("phi-4-mini"))) billions = 3.8;
  if (billions === null) return null;
  const factor = /q8_0|q8-k/.test(joined)
    ? 1.05
    : joined.includes("q6_k")
      ? 0.78
      : joined.includes("q5_k")
        ? 0.68
        : joined.includes("q4")
          ? 0.57
          : 0.62;
  const overhead = billions >= 3 ? 0.25 : billions >= 1 ? 0.15 : 0.08;
  const gb = billions * factor + overhead;
  if (gb < 10) return `~${Math.max(0.1, gb).toFixed(1)} GB`;
  return `~${Math.round(gb)} GB`;
}

export function sizeText(model: Model): string {
  const listed = SIZE_TABLE[model.runtime_model_id] ?? SIZE_TABLE[model.id];
  if (listed) return listed;
  for (const text of [model.description, model.note, model.source_file_name]) {
    const found = text?.match(WRITTEN_SIZE);
    if (found) return `${found[0].startsWith("~") ? "~" : ""}${found[1]} ${found[2].toUpperCase()}`;
  }
  const estimate = estimateSize([
    model.title,
    model.id,
    model.runtime_model_id,
    model.source_repo_id,
    model.source_file_name,
  ]);
  if (estimate) return estimate;
  if (model.runtime_provider_id === "apple_intelligence") return "Internal";
  if (MANAGED.has(model.source_kind) || model.runtime_provider_id === "lmstudio" || model.source_kind === "lm_studio")
    return "External storage";
  return "Size unknown";
}

/** The description with the note, without a size written at its start. */
export function cardDescription(model: Pick<RefineModelDescriptor, "description" | "note">): string {
  const text = model.note ? `${model.description} — ${model.note}` : model.description;
  return text.replace(/^\s*~?\s*\d+(?:\.\d+)?\s*(?:GB|MB)\s*[-–—:]?\s*/i, "");
}

export function slug(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9._:-]+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export const lastSegment = (repo: string) => repo.trim().split("/").filter(Boolean).pop() ?? "";

export interface RefineProgress {
  model_id: string;
  stage: string;
  downloaded: number;
  total: number;
  percentage: number;
}

const ENDED = new Set(["complete", "failed", "cancelled"]);
export const endsTracking = (stage: string) => ENDED.has(stage);

/** An Ollama pull event in the form of a refine download event. */
export function fromOllamaPull(payload: {
  model: string;
  status: string;
  completed?: number;
  total?: number;
  percent?: number;
}): RefineProgress {
  const status = payload.status ?? "";
  const stage =
    status === "cancelled"
      ? "cancelled"
      : status === "success"
        ? "complete"
        : status === "starting" || status.startsWith("pulling")
          ? "downloading"
          : "importing";
  return {
    model_id: payload.model,
    stage,
    downloaded: payload.completed ?? 0,
    total: payload.total ?? 0,
    percentage: payload.percent ?? 0,
  };
}

export interface SpeedSample {
  bytes: number;
  at: number;
  mbps: number | null;
}

/** The next speed sample: a rate once two samples lie more than 0.1 s apart. */
export function nextSpeed(previous: SpeedSample | undefined, bytes: number, at: number): SpeedSample {
  if (!previous) return { bytes, at, mbps: null };
  const seconds = (at - previous.at) / 1000;
  if (seconds <= 0.1) return previous;
  return { bytes, at, mbps: (bytes - previous.bytes) / seconds / 1_048_576 };
}

export function byteText(bytes: number): string {
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 1_073_741_824) return `${(bytes / 1_048_576).toFixed(1)} MB`;
  return `${(bytes / 1_073_741_824).toFixed(2)} GB`;
}
