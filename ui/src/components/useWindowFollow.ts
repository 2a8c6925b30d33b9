import { useLayoutEffect } from "react";

/** Runs `place` now and on every scroll (in any container) and resize while `active`. */
export function useWindowFollow(active: boolean, place: () => void, deps: unknown[]): void {
  useLayoutEffect(() => {
    if (!active) return;
    place();
    window.addEventListener("scroll", place, true);
    window.addEventListener("resize", place);
    return () => {
      window.removeEventListener("scroll", place, true);
      window.removeEventListener("resize", place);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller names what `place` reads
  }, [active, ...deps]);
}
