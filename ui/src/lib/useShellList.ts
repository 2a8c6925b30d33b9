// A list the shell can be asked for at mount and then announces whole on every change.

import { useEffect, useState } from "react";
import { useShellEvent } from "./useShellEvent";

/** What `read` answers now, then the payload of every `event`, each parsed by `parse`. */
export interface ShellList<T> {
  event: string;
  read: () => Promise<unknown>;
  parse: (payload: unknown) => T[];
  failure: string;
}

// A module constant keeps its identity, so the list is read once at mount; later changes arrive
// as events.
export function useShellList<T>(list: ShellList<T>): T[] {
  const [items, setItems] = useState<T[]>([]);
  useShellEvent(list.event, ({ payload }) => setItems(list.parse(payload)));
  useEffect(() => {
    let active = true;
    list
      .read()
      .then((listed) => active && setItems(list.parse(listed)))
      .catch((reason) => console.warn(list.failure, reason));
    return () => {
      active = false;
    };
  }, [list]);
  return items;
}
