// Whether generated audio is being made or has just arrived, for the sidebar's pulse.
import { useEffect, useRef, useState } from "react";
import type { StoryRenderJobSummary } from "../bindings/types";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";

const BUSY = new Set(["queued", "rendering", "assembling"]);
export const RECENT_AUDIO_MS = 6_000;

const anyBusy = (jobs: StoryRenderJobSummary[] | null | undefined) =>
  Array.isArray(jobs) && jobs.some((job) => BUSY.has(job.status));

export function useGeneratedAudioActivity(): boolean {
  const [busy, setBusy] = useState(false);
  const [recent, setRecent] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => {
    let cancelled = false;
    commands.listStoryRenderJobs().then(
      (result) => {
        if (cancelled) return;
        if (result.status === "ok") setBusy(anyBusy(result.data));
        else console.error("Failed to load story render queue state:", result.error);
      },
      (error) => console.error("Failed to load story render queue state:", error),
    );
    return () => {
      cancelled = true;
      clearTimeout(timer.current);
    };
  }, []);

  useShellEvent<StoryRenderJobSummary[]>("story-render-queue-updated", ({ payload }) => setBusy(anyBusy(payload)));
  useShellEvent("story-audio-updated", () => {
    clearTimeout(timer.current);
    setRecent(true);
    timer.current = setTimeout(() => setRecent(false), RECENT_AUDIO_MS);
  });
  return busy || recent;
}
