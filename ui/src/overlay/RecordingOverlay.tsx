// The recording overlay page: dictation's level, status and partial text, the write rule that
// applies, the screen-context flash, the learned-correction card and one-line notices, in the
// window's style.

import { MotionConfig, motion } from "motion/react";
import { useEffect, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { overlaySpring } from "../lib/motion";
import { clashText, useBindingClashes, type BindingClash } from "../settings/shortcuts/bindingClashes";
import { CorrectionCard } from "./CorrectionCard";
import { DetailedOverlay } from "./DetailedOverlay";
import { LevelMeterCanvas } from "./LevelMeterCanvas";
import { DETAILED_BARS, LevelMeter, SMALL_BARS } from "./levelMeter";
import { SAVE_FAILED, type OverlayState, type OverlayView } from "./overlayState";
import { isSelectionEdit, phaseOf, saveFailedText, statusLabel } from "./statusLabel";
import { useOverlayState } from "./useOverlayState";
import { offerDrawnHook, type DrawnSignal } from "./windowSurface";

const ENTER = { opacity: 0, y: 8, scale: 0.96 };
const SHOWN = { opacity: 1, y: 0, scale: 1 };
const LEAVE = { opacity: 0, y: 4, scale: 0.98 };

function classesOf({ style, phase, correction, notice, mode }: OverlayState) {
  const classes = ["recording-overlay"];
  if (style !== "detailed") classes.push(`recording-overlay--${style}`);
  if (isSelectionEdit({ mode })) classes.push("recording-overlay--selection-edit");
  // The card has no controls, so clicks pass through it like the other styles.
  if (notice && !correction) classes.push("recording-overlay--correction", "recording-overlay--notice");
  else if (correction) classes.push("recording-overlay--correction");
  else if (style === "detailed" && phase === "recording") classes.push("is-interactive");
  return classes.join(" ");
}

function MinimalOverlay({ state }: OverlayView) {
  if (isSelectionEdit(state)) return <span className="overlay-glyph">E</span>;
  return <span className={`overlay-dot overlay-dot--${phaseOf(state.phase)}`} />;
}

// Compact and notch: the meter while recording, a pulsing dot otherwise.
function SmallOverlay({ state, meter, metering }: OverlayView) {
  const { t } = useTranslation();
  const label = isSelectionEdit(state) && (
    <span className="overlay-short-label">{t("overlay.selectionEditShort", "Edit")}</span>
  );
  if (state.phase !== "recording") {
    return (
      <>
        <span className="overlay-status-dot" />
        {label}
      </>
    );
  }
  return (
    <>
      {label}
      <LevelMeterCanvas meter={meter} running={metering} className="overlay-meter" />
    </>
  );
}

// The clash of a binding that starts this kind of dictation, while one is recorded.
function clashOf(state: OverlayState, clashes: BindingClash[]): string | null {
  if (!state.visible || state.correction || state.notice || state.phase !== "recording") return null;
  const ids = isSelectionEdit(state) ? ["rewrite_selection"] : ["transcribe", "transcribe_with_post_process"];
  const clash = clashes.find((candidate) => ids.includes(candidate.id));
  return clash ? clashText(clash) : null;
}

// The text was delivered; only its history entry waits for the disk. The small styles have room
// for a word or a dot: the whole sentence is their tooltip, and the status line reads it out.
function SaveFailedNotice({ state }: { state: OverlayState }) {
  const { t } = useTranslation();
  const sentence = saveFailedText(state, t);
  if (state.style === "minimal") return <span className="overlay-dot overlay-dot--save-failed" title={sentence} />;
  if (state.style !== "detailed") {
    return (
      <span className="overlay-short-label overlay-notice__reason" title={sentence}>
        {t("overlay.notSaved", "Not saved")}
      </span>
    );
  }
  return (
    <p className="overlay-notice" title={sentence}>
      {sentence}
    </p>
  );
}

function OverlayContent(view: OverlayView) {
  const { state } = view;
  if (state.correction) return <CorrectionCard correction={state.correction} />;
  if (state.notice) return <p className="overlay-notice">{state.notice}</p>;
  if (state.phase === SAVE_FAILED) return <SaveFailedNotice state={state} />;
  if (state.style === "minimal") return <MinimalOverlay {...view} />;
  if (state.style === "detailed") return <DetailedOverlay {...view} />;
  return <SmallOverlay {...view} />;
}

interface Props {
  meter?: LevelMeter;
  // Told when the content has come up or gone, for the shell that waits to show the window.
  drawn?: DrawnSignal;
}

export function RecordingOverlay({ meter: given, drawn }: Props) {
  const { t, i18n } = useTranslation();
  const meter = useMemo(() => given ?? new LevelMeter(), [given]);
  const state = useOverlayState(meter);
  const clash = clashOf(state, useBindingClashes());
  meter.setBarCount(state.style === "detailed" ? DETAILED_BARS : SMALL_BARS);
  // After the event subscriptions above: the hook says the page listens.
  useEffect(() => (drawn ? offerDrawnHook(drawn) : undefined), [drawn]);
  useEffect(() => drawn?.setShown(state.visible), [drawn, state.visible]);

  // While hidden the content keeps what it last showed, so it leaves as it was.
  const lastShown = useRef(state);
  const shown = state.visible ? state : { ...lastShown.current, visible: false };
  lastShown.current = shown;

  const metering =
    state.visible && !state.correction && !state.notice && state.style !== "minimal" && state.phase === "recording";
  return (
    <MotionConfig reducedMotion="user">
      <div className="overlay-root" dir={i18n.dir()}>
        <div role="status" aria-live="polite" className="visually-hidden">
          {state.visible ? [statusLabel(state, t), clash].filter(Boolean).join(" ") : ""}
        </div>
        <motion.div
          key={state.appearances}
          className={classesOf(shown)}
          data-visible={state.visible}
          aria-hidden={!state.visible}
          initial={ENTER}
          animate={state.visible ? SHOWN : LEAVE}
          transition={overlaySpring}
        >
          <OverlayContent state={shown} meter={meter} metering={metering} />
          {clash && (
            <p className="overlay-clash" title={clash}>
              {clash}
            </p>
          )}
        </motion.div>
      </div>
    </MotionConfig>
  );
}
