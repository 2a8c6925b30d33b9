import { useEffect, useRef } from "react";

/** Calls back when the window regains focus or the page becomes visible, at most once per interval. */
export function useRefreshOnFocus(callback: () => void, minIntervalMs = 1000): void {
  const latest = useRef(callback);
  latest.current = callback;
  useEffect(() => {
    let last = Number.NEGATIVE_INFINITY;
    const refresh = () => {
      if (document.visibilityState === "hidden") return;
      const now = Date.now();
      if (now - last < minIntervalMs) return;
      last = now;
      latest.current();
    };
    window.addEventListener("focus", refresh);
    document.addEventListener("visibilitychange", refresh);
    return () => {
      window.removeEventListener("focus", refresh);
      document.removeEventListener("visibilitychange", refresh);
    };
  }, [minIntervalMs]);
}
