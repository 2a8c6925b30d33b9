// The overlay's status text: the correction preview, an entry that could not be stored, the
// selection edit's phases, or dictation's.

import type { TFunction } from "i18next";
import { SAVE_FAILED, type OverlayState } from "./overlayState";

type Phase = "recording" | "transcribing" | "processing";

export function phaseOf(phase: string): Phase {
  return phase === "recording" || phase === "transcribing" ? phase : "processing";
}

const SELECTION_EDIT: Record<Phase, [string, string]> = {
  recording: ["overlay.editingSelection", "Editing selection"],
  transcribing: ["overlay.transcribingSelectionEdit", "Transcribing selection edit"],
  processing: ["overlay.applyingSelectionEdit", "Applying selection edit"],
};

export function isSelectionEdit(state: Pick<OverlayState, "mode">) {
  return state.mode === "rewrite_selection";
}

export function statusLabel(
  state: Pick<OverlayState, "correction" | "mode" | "phase">,
  t: TFunction,
): string {
  if (state.correction) return t("overlay.correctionPreview", "Correction preview");
  if (state.phase === SAVE_FAILED) return t("overlay.saveFailedShort", "Not saved to history");
  const phase = phaseOf(state.phase);
  if (isSelectionEdit(state)) {
    const [key, english] = SELECTION_EDIT[phase];
    return t(key, english);
  }
  return t(`overlay.${phase}`);
}
