// Whether any dictation was ever stored: remembered in local storage once one is seen.
import { useCallback, useEffect, useState } from "react";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";

export const FIRST_DICTATION_KEY = "wimdax:first-dictation-reminder-dismissed";

type State = "unknown" | "has-history" | "no-history";

function flagSet(): boolean {
  try {
    return localStorage.getItem(FIRST_DICTATION_KEY) === "1";
  } catch {
    return false;
  }
}

export function useFirstDictationState(): State {
  const [state, setState] = useState<State>(() => (flagSet() ? "has-history" : "unknown"));
  const check = useCallback(async () => {
    try {
      const result = await commands.getLatestHistoryEntry();
      if (result.status === "error") throw new Error(String(result.error));
      if (result.data) {
        try {
          localStorage.setItem(FIRST_DICTATION_KEY, "1");
        } catch {
          // Without storage the reminder is decided by the history alone.
        }
      }
      setState(result.data || flagSet() ? "has-history" : "no-history");
    } catch (error) {
      console.error("Failed to check first dictation history state:", error);
    }
  }, []);
  useEffect(() => void check(), [check]);
  useShellEvent("history-updated", () => void check());
  return state;
}
