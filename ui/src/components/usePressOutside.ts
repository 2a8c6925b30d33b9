import { useEffect, useRef, type RefObject } from "react";

/** While `active`, calls `onOutside` for a pointer press outside every one of `inside`. */
export function usePressOutside(active: boolean, inside: RefObject<HTMLElement | null>[], onOutside: () => void): void {
  const latest = useRef(onOutside);
  latest.current = onOutside;
  useEffect(() => {
    if (!active) return;
    const press = (event: PointerEvent) => {
      const node = event.target as Node;
      if (!inside.some((ref) => ref.current?.contains(node))) latest.current();
    };
    document.addEventListener("pointerdown", press);
    return () => document.removeEventListener("pointerdown", press);
    // The refs are stable objects; only activity changes the listener.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active]);
}
