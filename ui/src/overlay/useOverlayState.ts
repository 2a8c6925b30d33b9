// The overlay's state as the shell's events and the two start-up reads shape it, with the
// screen-context pulse's timer and the level meter fed straight from `mic-level`.

import { useEffect, useReducer, type Dispatch } from "react";
import { commands } from "../bindings/commands";
import type { CommandResult } from "../lib/commandResult";
import { useShellEvent, useShellEvents } from "../lib/useShellEvent";
import type { LevelMeter } from "./levelMeter";
import { initialOverlayState, overlayReducer, type OverlayAction } from "./overlayState";

const PULSE_MS = 800;

// The events whose payload goes to the reducer as it came.
const PAYLOAD_EVENTS = [
  "show-overlay",
  "overlay-mode",
  "show-correction-overlay",
  "show-notice-overlay",
  "partial-transcription",
  "write-rule-matched",
  "settings-changed",
  "screen-context-status",
  "history-save-failed",
] as const;
const BARE_EVENTS = ["hide-overlay", "write-rule-cleared", "screen-context-capture"] as const;

function useEventsInto(dispatch: Dispatch<OverlayAction>) {
  useShellEvents(PAYLOAD_EVENTS, (type, { payload }) => dispatch({ type, payload }));
  useShellEvents(BARE_EVENTS, (type) => dispatch({ type }));
}

// Applies a start-up read unless the page went away meanwhile; a failure goes to the console.
function readAtStart<T>(
  call: () => Promise<CommandResult<T, string>>,
  failure: string,
  apply: (data: T) => void,
  active: () => boolean,
) {
  call()
    .then((result) => {
      if (!active()) return;
      if (result.status === "error") console.warn(failure, result.error);
      else apply(result.data);
    })
    .catch((reason) => console.warn(failure, reason));
}

function useStartUpReads(dispatch: Dispatch<OverlayAction>) {
  useEffect(() => {
    let active = true;
    const stillActive = () => active;
    readAtStart(
      commands.getAppSettings,
      "Failed to read screen context setting:",
      (settings) =>
        dispatch({
          type: "screen-context-enabled-read",
          enabled: settings?.screen_context_enabled ?? true,
        }),
      stillActive,
    );
    readAtStart(
      commands.getScreenContextDiagnostics,
      "Failed to read screen context diagnostics:",
      (diagnostics) => dispatch({ type: "screen-context-status", payload: diagnostics?.status }),
      stillActive,
    );
    return () => {
      active = false;
    };
  }, [dispatch]);
}

export function useOverlayState(meter: LevelMeter) {
  const [state, dispatch] = useReducer(overlayReducer, initialOverlayState);
  useEventsInto(dispatch);
  useShellEvent("mic-level", ({ payload }) => meter.writeLevels(payload));
  useStartUpReads(dispatch);

  // Each start takes a new number, so a start while one runs restarts the full length.
  useEffect(() => {
    if (state.pulse === 0) return;
    const pulse = state.pulse;
    const timer = setTimeout(() => dispatch({ type: "pulse-ended", pulse }), PULSE_MS);
    return () => clearTimeout(timer);
  }, [state.pulse]);

  return state;
}
