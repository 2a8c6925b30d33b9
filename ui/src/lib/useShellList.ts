// A list the shell can be asked for at mount and then announces whole on every change.

import { useEffect, useState } from "react";
import { useShellEvent } from "./useShellEvent";

/** What `read` answers now, then the payload of every `event`, each parsed by `parse`. */
export function useShellList<T>(
  event: string,
  read: () => Promise<unknown>,
  parse: (payload: unknown) => T[],
  failure: string,
): T[] {
  const [items, setItems] = useState<T[]>([]);
  useShellEvent(event, ({ payload }) => setItems(parse(payload)));
  useEffect(() => {
    let active = true;
    read()
      .then((listed) => active && setItems(parse(listed)))
      .catch((reason) => console.warn(failure, reason));
    return () => {
      active = false;
    };
    // Read once at mount; later changes arrive as events.
  }, []);
  return items;
}
