// The detailed overlay: a microphone tile, the meter above the partial text or the write-rule
// badge while recording (the status otherwise), and the cancel button.

import { AudioWaveform, Mic, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { LevelMeterCanvas } from "./LevelMeterCanvas";
import { pulseAllowed, type OverlayState, type OverlayView } from "./overlayState";
import { isSelectionEdit, phaseOf, statusLabel } from "./statusLabel";

const BADGE_PREFIX = "▸";

function cancelOperation() {
  commands.cancelOperation().catch((failure) => console.warn("Failed to cancel:", failure));
}

function openWriteProfiles() {
  commands
    .showDetailView("write-profiles")
    .then((result) => {
      if (result.status === "error") console.warn("Failed to open write profiles:", result.error);
    })
    .catch((failure) => console.warn("Failed to open write profiles:", failure));
}

function ScreenContextPulse({ state }: { state: OverlayState }) {
  const { t } = useTranslation();
  if (state.pulse === 0 || !pulseAllowed(state)) return null;
  const text = t("overlay.screenContextActive", "Screen Context OCR active");
  return (
    <span key={state.pulse} className="overlay-pulse" title={text}>
      <span className="visually-hidden">{text}</span>
    </span>
  );
}

// The partial text when it says something, else the write rule's badge, else room.
function RecordingLine({ state }: { state: OverlayState }) {
  const { t } = useTranslation();
  if (state.partialText.trim() !== "") {
    return <span className="overlay-partial">{state.partialText}</span>;
  }
  if (state.writeRule !== null) {
    return (
      <button
        type="button"
        className="overlay-rule-badge"
        title={t("refine.writeRules.overlayBadgeOpen", "Open profile in settings")}
        onClick={openWriteProfiles}
      >
        {`${BADGE_PREFIX} ${state.writeRule}`}
      </button>
    );
  }
  return <span className="overlay-spacer" />;
}

function Middle({ state, meter, metering }: OverlayView) {
  const { t } = useTranslation();
  if (state.phase !== "recording") {
    return (
      <div className="overlay-middle">
        <div className="overlay-status">
          <span className={`overlay-status-dot overlay-status-dot--${phaseOf(state.phase)}`} />
          <span className="overlay-status-text">{statusLabel(state, t)}</span>
          <ScreenContextPulse state={state} />
        </div>
      </div>
    );
  }
  return (
    <div className="overlay-middle">
      <LevelMeterCanvas meter={meter} running={metering} className="overlay-meter" />
      <div className="overlay-row">
        {isSelectionEdit(state) && (
          <span className="overlay-selection-badge">{t("overlay.editingSelection", "Editing selection")}</span>
        )}
        <RecordingLine state={state} />
        <ScreenContextPulse state={state} />
      </div>
    </div>
  );
}

export function DetailedOverlay(view: OverlayView) {
  const { t } = useTranslation();
  const recording = view.state.phase === "recording";
  return (
    <>
      <span className={`overlay-tile${recording ? " overlay-tile--recording" : ""}`}>
        {recording ? <Mic size={16} /> : <AudioWaveform size={16} />}
      </span>
      <Middle {...view} />
      {recording && (
        <button type="button" className="overlay-cancel" aria-label={t("common.cancel")} onClick={cancelOperation}>
          <X size={14} />
        </button>
      )}
    </>
  );
}
