// Whether a speech model can run on this computer and whether it can transcribe now, from the
// speech rows of the model platform overview; without the overview the catalogue alone decides.
import { useEffect, useState } from "react";
import type { ModelInfo } from "../bindings/types";
import { commands } from "../bindings/commands";
import { dataOf } from "../lib/commandResult";
import { parseOverview, type OverviewModel } from "../speechModels/speechModelRules";

export interface SpeechRow extends OverviewModel {
  runnable?: boolean;
  // "ready", "missing" (runs here once downloaded) or "unavailable" (cannot run here).
  readiness_status?: string | null;
  readiness_issues?: string[];
}

export type SpeechRows = ReadonlyMap<string, SpeechRow>;

export function speechRows(overviewJson: string): SpeechRows {
  const models = (parseOverview(overviewJson)?.models ?? []) as SpeechRow[];
  return new Map(models.map((row) => [row.id, row]));
}

/** The overview's speech rows, read again whenever the catalogue or the current model changes. */
export function useSpeechRows(models: readonly ModelInfo[], currentModel: string): SpeechRows | null {
  const [rows, setRows] = useState<SpeechRows | null>(null);
  useEffect(() => {
    let active = true;
    dataOf(commands.getModelPlatformOverviewJson())
      .then((text) => active && setRows(speechRows(text)))
      .catch((error) => console.error("Failed to load model platform overview:", error));
    return () => {
      active = false;
    };
  }, [models, currentModel]);
  return rows;
}

export function runsHere(model: ModelInfo, rows: SpeechRows | null): boolean {
  return rows?.get(model.id)?.readiness_status !== "unavailable";
}

export function canTranscribe(model: ModelInfo, rows: SpeechRows | null): boolean {
  const row = rows?.get(model.id);
  if (row && typeof row.runnable === "boolean") return row.runnable && runsHere(model, rows);
  return (model.is_downloaded || model.is_custom) && runsHere(model, rows);
}

/** The first reason the overview gives why the model cannot run or transcribe. */
export function readinessIssue(model: ModelInfo, rows: SpeechRows | null): string | undefined {
  return rows?.get(model.id)?.readiness_issues?.find((issue) => issue.trim() !== "");
}
