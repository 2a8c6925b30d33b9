// Keeps a component subscribed to a shell event while it is mounted, always reaching the
// handler of the latest render.

import { useEffect, useLayoutEffect, useRef } from "react";
import { listenSafely, type ShellEvent } from "./listenSafely";

function quietly(stop: () => unknown) {
  try {
    Promise.resolve(stop()).catch(() => {});
  } catch {
    // A failing unsubscribe changes nothing for the component.
  }
}

export function useShellEvent<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void) {
  const current = useRef(handler);
  // Before any effect, so an event never reaches an older handler.
  useLayoutEffect(() => {
    current.current = handler;
  });

  useEffect(() => {
    let active = true;
    let stop: (() => void) | undefined;
    void listenSafely<T>(event, (record) => current.current(record)).then((unsubscribe) => {
      if (active) stop = unsubscribe;
      else quietly(unsubscribe);
    });
    return () => {
      active = false;
      if (stop) quietly(stop);
    };
  }, [event]);
}
