import { useCallback, useEffect, useState } from "react";
import type { DictationStats } from "../bindings/types";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { translate } from "../stores/translate";
import { ENCOURAGEMENT_TEXTS, encouragementKey, encouragementState } from "./encouragement";

/** The latest statistics, read at mount and after every `history-updated`. */
export function useDictationStats(): { stats: DictationStats | null; refresh: () => Promise<void> } {
  const [stats, setStats] = useState<DictationStats | null>(null);
  const refresh = useCallback(async () => {
    try {
      const result = await commands.getDictationStats();
      if (result.status === "ok") setStats(result.data);
      else console.error("Failed to fetch dictation stats:", result.error);
    } catch (error) {
      console.error("Failed to fetch dictation stats:", error);
    }
  }, []);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  useShellEvent("history-updated", () => void refresh());
  return { stats, refresh };
}

export function encouragementLine(stats: DictationStats | null): string {
  const state = encouragementState(stats);
  return translate(encouragementKey(state), ENCOURAGEMENT_TEXTS[state]);
}
