// Whether any dictation was ever stored: remembered in local storage once one is seen.
import { useCallback, useEffect, useState } from "react";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { dataOf } from "../lib/commandResult";
import { readStored, writeStored } from "../utils/pageStorage";

export const FIRST_DICTATION_KEY = "wimdax:first-dictation-reminder-dismissed";

type State = "unknown" | "has-history" | "no-history";

function flagSet(): boolean {
  return readStored(FIRST_DICTATION_KEY) === "1";
}

export function useFirstDictationState(): State {
  const [state, setState] = useState<State>(() => (flagSet() ? "has-history" : "unknown"));
  const check = useCallback(async () => {
    try {
      const latest = await dataOf(commands.getLatestHistoryEntry());
      // Without storage the reminder is decided by the history alone.
      if (latest) writeStored(FIRST_DICTATION_KEY, "1");
      setState(latest || flagSet() ? "has-history" : "no-history");
    } catch (error) {
      console.error("Failed to check first dictation history state:", error);
    }
  }, []);
  useEffect(() => void check(), [check]);
  useShellEvent("history-updated", () => void check());
  return state;
}
