// The overlay page's state and how each shell event changes it. The level meter keeps its own
// arrays outside this state, so levels never re-render the page.

import type { LevelMeter } from "./levelMeter";

export type OverlayStyle = "compact" | "minimal" | "detailed" | "notch";

const STYLES: readonly string[] = ["compact", "minimal", "detailed", "notch"];

// The phase in which the overlay says that a delivered dictation is not in the history yet.
export const SAVE_FAILED = "save-failed";

export interface Correction {
  original: string;
  corrected: string;
  confidence: number;
  additionalCount: number;
}

export interface OverlayState {
  visible: boolean;
  phase: string;
  style: OverlayStyle;
  mode: string;
  correction: Correction | null;
  // One line that tells what became of the text, such as a paste left to the user.
  notice: string | null;
  partialText: string;
  writeRule: string | null;
  screenContextEnabled: boolean;
  screenContextStatus: string | null;
  // The running pulse's number, 0 while none runs; each start takes a new one.
  pulse: number;
  pulsesStarted: number;
  // How often the overlay came up from hidden; each time it enters afresh.
  appearances: number;
  // Why the last dictation's entry could not be stored, for the "save-failed" phase.
  saveFailure: string | null;
}

export const initialOverlayState: OverlayState = {
  visible: false,
  phase: "recording",
  style: "compact",
  mode: "dictate",
  correction: null,
  notice: null,
  partialText: "",
  writeRule: null,
  screenContextEnabled: true,
  screenContextStatus: null,
  pulse: 0,
  pulsesStarted: 0,
  appearances: 0,
  saveFailure: null,
};

export type OverlayAction =
  | { type: "show-overlay"; payload: unknown }
  | { type: "overlay-mode"; payload: unknown }
  | { type: "show-correction-overlay"; payload: unknown }
  | { type: "show-notice-overlay"; payload: unknown }
  | { type: "hide-overlay" }
  | { type: "partial-transcription"; payload: unknown }
  | { type: "write-rule-matched"; payload: unknown }
  | { type: "write-rule-cleared" }
  | { type: "settings-changed"; payload: unknown }
  | { type: "screen-context-status"; payload: unknown }
  | { type: "screen-context-capture" }
  | { type: "screen-context-enabled-read"; enabled: boolean }
  | { type: "history-save-failed"; payload: unknown }
  | { type: "pulse-ended"; pulse: number };

type Fields = Record<string, unknown>;

function fields(payload: unknown): Fields {
  return payload !== null && typeof payload === "object" ? (payload as Fields) : {};
}

function text(value: unknown, fallback: string): string {
  return typeof value === "string" ? value : fallback;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

function correctionOf(payload: unknown): Correction {
  const { original, corrected, confidence, additionalCount } = fields(payload);
  return {
    original: text(original, ""),
    corrected: text(corrected, ""),
    confidence: count(confidence),
    additionalCount: count(additionalCount),
  };
}

const NO_PULSE_STATUSES = new Set(["disabled", "excluded_app"]);

export function pulseAllowed(state: OverlayState): boolean {
  return state.screenContextEnabled && !NO_PULSE_STATUSES.has(state.screenContextStatus ?? "");
}

function appearing(state: OverlayState): Pick<OverlayState, "visible" | "appearances"> {
  return { visible: true, appearances: state.visible ? state.appearances : state.appearances + 1 };
}

function withStatus(state: OverlayState, status: string): OverlayState {
  return {
    ...state,
    screenContextStatus: status,
    pulse: NO_PULSE_STATUSES.has(status) ? 0 : state.pulse,
  };
}

function settingChanged(state: OverlayState, payload: unknown): OverlayState {
  const { setting, value } = fields(payload);
  if (setting !== "screen_context_enabled") return state;
  const enabled = value !== false;
  if (enabled) return { ...state, screenContextEnabled: true };
  return { ...withStatus(state, "disabled"), screenContextEnabled: false };
}

export function overlayReducer(state: OverlayState, action: OverlayAction): OverlayState {
  switch (action.type) {
    case "show-overlay": {
      const { state: phase, style, mode } = fields(action.payload);
      const next = text(phase, state.phase);
      return {
        ...state,
        phase: next,
        style: STYLES.includes(style as string) ? (style as OverlayStyle) : state.style,
        mode: text(mode, "dictate"),
        correction: null,
        notice: null,
        saveFailure: next === SAVE_FAILED ? state.saveFailure : null,
        ...appearing(state),
      };
    }
    case "overlay-mode":
      return { ...state, mode: text(fields(action.payload).mode, state.mode) };
    case "show-correction-overlay":
      return {
        ...state,
        correction: correctionOf(action.payload),
        notice: null,
        style: "detailed",
        ...appearing(state),
      };
    case "show-notice-overlay":
      return {
        ...state,
        notice: text(fields(action.payload).text, ""),
        correction: null,
        style: "detailed",
        ...appearing(state),
      };
    case "hide-overlay":
      return {
        ...state,
        visible: false,
        correction: null,
        notice: null,
        partialText: "",
        writeRule: null,
        mode: "dictate",
        pulse: 0,
      };
    case "partial-transcription":
      return { ...state, partialText: text(action.payload, "") };
    case "write-rule-matched": {
      const { rule_name } = fields(action.payload);
      return { ...state, writeRule: typeof rule_name === "string" ? rule_name : null };
    }
    case "write-rule-cleared":
      return { ...state, writeRule: null };
    case "settings-changed":
      return settingChanged(state, action.payload);
    case "screen-context-status":
      return typeof action.payload === "string" ? withStatus(state, action.payload) : state;
    case "screen-context-capture": {
      if (!pulseAllowed(state)) return state;
      const pulse = state.pulsesStarted + 1;
      return { ...state, pulse, pulsesStarted: pulse };
    }
    case "screen-context-enabled-read":
      return { ...state, screenContextEnabled: action.enabled };
    case "pulse-ended":
      return state.pulse === action.pulse ? { ...state, pulse: 0 } : state;
    case "history-save-failed":
      return { ...state, saveFailure: text(action.payload, "") || null };
  }
}

// What each part of the page draws from.
export interface OverlayView {
  state: OverlayState;
  meter: LevelMeter;
  // The level meter draws: shown, no correction, not minimal, recording.
  metering: boolean;
}
