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
  state: Pick<OverlayState, "correction" | "mode" | "phase" | "saveFailure"> & Partial<Pick<OverlayState, "notice">>,
  t: TFunction,
): string {
  if (state.notice) return state.notice;
  if (state.correction) return t("overlay.correctionPreview", "Correction preview");
  if (state.phase === SAVE_FAILED) return saveFailedText(state, t);
  const phase = phaseOf(state.phase);
  if (isSelectionEdit(state)) {
    const [key, english] = SELECTION_EDIT[phase];
    return t(key, english);
  }
  return t(`overlay.${phase}`);
}

// Why the last dictation is not in the history yet, and that its text is safe.
export function saveFailedText(state: Pick<OverlayState, "saveFailure">, t: TFunction): string {
  const reason = state.saveFailure
    ? t("overlay.saveFailed", "Not saved to history: {{error}}.", { error: state.saveFailure.replace(/\.$/u, "") })
    : t("overlay.saveFailedShort", "Not saved to history.");
  return `${reason} ${t("overlay.saveFailedKept", "The text was delivered and is kept until it can be saved.")}`;
}
