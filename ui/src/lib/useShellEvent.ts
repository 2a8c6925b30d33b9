// Keeps a component subscribed to shell events while it is mounted, always reaching the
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

// Returns the stop, which also ends a subscription that is still being made.
function subscribe<T>(event: string, handler: (event: ShellEvent<T>) => void) {
  let active = true;
  let stop: (() => void) | undefined;
  void listenSafely<T>(event, handler).then((unsubscribe) => {
    if (active) stop = unsubscribe;
    else quietly(unsubscribe);
  });
  return () => {
    active = false;
    if (stop) quietly(stop);
  };
}

function useLatest<H>(handler: H) {
  const current = useRef(handler);
  // Before any effect, so an event never reaches an older handler.
  useLayoutEffect(() => {
    current.current = handler;
  });
  return current;
}

export function useShellEvent<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void) {
  const current = useLatest(handler);
  useEffect(() => subscribe<T>(event, (record) => current.current(record)), [event, current]);
}

// One subscription per name of a list that keeps its identity (a module constant); the handler
// is told which event came.
export function useShellEvents<E extends string, T = unknown>(
  events: readonly E[],
  handler: (name: E, event: ShellEvent<T>) => void,
) {
  const current = useLatest(handler);
  useEffect(() => {
    const stops = events.map((name) => subscribe<T>(name, (record) => current.current(name, record)));
    return () => stops.forEach((stop) => stop());
  }, [events, current]);
}
