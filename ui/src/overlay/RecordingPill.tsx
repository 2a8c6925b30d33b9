// The recording overlay's pill: shown with its state, the microphone's levels and the partial
// text while a dictation runs.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useShellEvent } from "../lib/useShellEvent";

interface Shown {
  state: string;
  style: string;
}

const BARS = 5;
const MAX_BAR_PX = 14;

export function barHeight(level: unknown): number {
  const value = Number(level ?? 0) || 0;
  return Math.max(2, Math.min(MAX_BAR_PX, value * MAX_BAR_PX));
}

function stateText(state: string, t: (key: string) => string) {
  if (state === "recording") return "";
  if (state === "transcribing" || state === "processing") return t(`overlay.${state}`);
  return state;
}

export function RecordingPill() {
  const { t } = useTranslation();
  const [shown, setShown] = useState<Shown | null>(null);
  const [levels, setLevels] = useState<unknown[]>([]);
  const [partial, setPartial] = useState<string | null>(null);

  useShellEvent<Shown>("show-overlay", ({ payload }) => {
    setShown(payload);
    setPartial(null);
  });
  useShellEvent("hide-overlay", () => {
    setShown(null);
    setPartial(null);
  });
  useShellEvent<unknown[]>("mic-level", ({ payload }) => setLevels(payload ?? []));
  useShellEvent<string>("partial-transcription", ({ payload }) => setPartial(payload));

  return (
    <div
      id="pill"
      className={shown ? "shown" : undefined}
      data-state={shown?.state}
      data-style={shown?.style}
    >
      <span className="overlay-dot" />
      <span className="overlay-levels">
        {Array.from({ length: BARS }, (_, i) => (
          <span key={i} style={{ height: `${barHeight(levels[i])}px` }} />
        ))}
      </span>
      <span className="overlay-text">{partial ?? (shown ? stateText(shown.state, t) : "")}</span>
    </div>
  );
}
