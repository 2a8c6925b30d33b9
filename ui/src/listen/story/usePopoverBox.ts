// The fixed box of a popover hung from an anchor, kept in step with the anchor while it is open.
import { useEffect, useRef, useState, type RefObject } from "react";
import { useWindowFollow } from "../../components/useWindowFollow";
import type { PopoverBox, Viewport } from "./popoverPlacement";

type Place = (anchor: DOMRect, viewport: Viewport) => PopoverBox;

/**
 * Placed on opening, on every resize and scroll, and on any frame in which the anchor or the
 * window moved otherwise: a layout that switches after a resize moves the anchor with no event.
 */
export function usePopoverBox(
  open: boolean,
  anchor: RefObject<HTMLElement | null>,
  place: Place,
): PopoverBox | undefined {
  const [box, setBox] = useState<PopoverBox>();
  const placed = useRef("");
  const update = () => {
    const rect = anchor.current?.getBoundingClientRect();
    if (!rect) return;
    const viewport = { width: window.innerWidth, height: window.innerHeight };
    const key = [rect.top, rect.bottom, rect.right, viewport.width, viewport.height].join();
    if (key === placed.current) return;
    placed.current = key;
    setBox(place(rect, viewport));
  };
  useWindowFollow(open, update, []);
  useEffect(() => {
    if (!open) return;
    let frame = requestAnimationFrame(function follow() {
      update();
      frame = requestAnimationFrame(follow);
    });
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `update` reads only refs and the window
  }, [open]);
  return box;
}
