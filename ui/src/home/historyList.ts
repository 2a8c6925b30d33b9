// The loaded page of history entries: reloads keep what is shown, stale answers are dropped.
import { useCallback, useRef, useState } from "react";
import { toast } from "sonner";
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { translate } from "../stores/translate";

export const PAGE_SIZE = 50;

export interface HistoryList {
  entries: HistoryEntry[];
  /** Why the history could not be read while no entry is shown; null once a load succeeds. */
  error: string | null;
  hasMore: boolean;
  initialLoading: boolean;
  loadingMore: boolean;
  load: (reset: boolean, showInitialLoading?: boolean) => Promise<void>;
  /** Changes one entry in place until the next reload; `change` gets the entry as shown. */
  update: (id: number, change: (entry: HistoryEntry) => HistoryEntry) => void;
}

export function useHistoryList(): HistoryList {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [hasMore, setHasMore] = useState(false);
  const [initialLoading, setInitialLoading] = useState(true);
  const [loadingMore, setLoadingMore] = useState(false);
  const requests = useRef(0);
  const shown = useRef<HistoryEntry[]>([]);

  // With nothing shown the section says why in the list's place; over a kept list, a
  // notification tells it.
  const reportFailure = useCallback((failure: unknown) => {
    console.error("Failed to load history entries:", failure);
    if (shown.current.length === 0) {
      setError(String(failure));
      return;
    }
    toast.error(
      translate("settings.history.loadError", "Failed to load history: {{error}}", { error: String(failure) }),
    );
  }, []);

  const load = useCallback(
    async (reset: boolean, showInitialLoading = false) => {
      const request = ++requests.current;
      const offset = reset ? 0 : shown.current.length;
      const limit = reset ? Math.max(PAGE_SIZE, shown.current.length) : PAGE_SIZE;
      if (reset && showInitialLoading) setInitialLoading(true);
      if (!reset) setLoadingMore(true);
      try {
        const result = await commands.getHistoryEntriesPage(offset, limit);
        if (request !== requests.current) return;
        if (result.status === "error") {
          reportFailure(result.error);
        } else {
          const page = result.data.entries;
          shown.current = reset ? page : [...shown.current, ...page];
          setEntries(shown.current);
          setError(null);
          setHasMore(result.data.has_more);
        }
      } catch (failure) {
        if (request !== requests.current) return;
        reportFailure(failure);
      }
      setInitialLoading(false);
      setLoadingMore(false);
    },
    [reportFailure],
  );

  const update = useCallback((id: number, change: (entry: HistoryEntry) => HistoryEntry) => {
    shown.current = shown.current.map((entry) => (entry.id === id ? change(entry) : entry));
    setEntries(shown.current);
  }, []);

  return { entries, error, hasMore, initialLoading, loadingMore, load, update };
}
