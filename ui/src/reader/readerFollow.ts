// The viewer keeping the passage being read in view until the user scrolls away from it.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

// Scroll events this soon after the viewer's own scroll are its own.
const OWN_SCROLL_MS = 800;

export function useAutoFollow(viewer: RefObject<HTMLElement | null>, playing: boolean, resetKey: string) {
  const [follow, setFollow] = useState(true);
  const ownScrollAt = useRef(Number.NEGATIVE_INFINITY);

  useEffect(() => setFollow(true), [resetKey]);

  useEffect(() => {
    if (!playing) return;
    const onScroll = (event: Event) => {
      const element = viewer.current;
      const target = event.target;
      if (!element || !(target instanceof Node) || !(target.contains(element) || element.contains(target))) return;
      if (Date.now() - ownScrollAt.current > OWN_SCROLL_MS) setFollow(false);
    };
    document.addEventListener("scroll", onScroll, true);
    return () => document.removeEventListener("scroll", onScroll, true);
  }, [playing, viewer]);

  const scrollToCentre = useCallback((element: Element) => {
    ownScrollAt.current = Date.now();
    element.scrollIntoView?.({ block: "center" });
  }, []);

  return { follow, setFollow, scrollToCentre };
}
