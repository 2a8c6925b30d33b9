// The wide-layout query and the stored collapse flag of the sidebar.
import { useCallback, useEffect, useState } from "react";
import { readStored, writeStored } from "../utils/pageStorage";

export const SIDEBAR_COLLAPSED_KEY = "wim-dax-sidebar-collapsed";
const WIDE_QUERY = "(min-width: 769px)";

function wideQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(WIDE_QUERY) : null;
}

function store(collapsed: boolean) {
  writeStored(SIDEBAR_COLLAPSED_KEY, collapsed ? "1" : "0");
}

function storedCollapsed(): boolean {
  return readStored(SIDEBAR_COLLAPSED_KEY) === "1";
}

export function useWideLayout(): boolean {
  const [wide, setWide] = useState(() => wideQuery()?.matches ?? true);
  useEffect(() => {
    const query = wideQuery();
    if (!query) return;
    const changed = () => setWide(query.matches);
    query.addEventListener("change", changed);
    // The window may have changed width between the first render and this subscription.
    changed();
    return () => query.removeEventListener("change", changed);
  }, []);
  return wide;
}

/** Collapsed only in the wide layout; a narrow window opens the sidebar and stores that. */
export function useSidebarCollapsed(wide: boolean): [boolean, () => void] {
  const [collapsed, setCollapsed] = useState(() => wide && storedCollapsed());
  useEffect(() => {
    if (wide) return;
    setCollapsed(false);
    store(false);
  }, [wide]);
  const toggle = useCallback(() => {
    setCollapsed((was) => {
      store(!was);
      return !was;
    });
  }, []);
  return [collapsed, toggle];
}
