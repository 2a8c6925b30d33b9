// A subscription to a shell event that never throws into the page.

import { shellStart } from "./shellStart";
import { transport } from "./transport";

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface ListenOptions {
  // Only events sent to this window label; within a view that is its own label alone.
  target?: string;
}

let nextListenerId = 1;

const nothing = () => {};

function warn(action: "listen" | "unlisten", event: string, failure: unknown) {
  console.warn(`Failed to ${action} "${event}":`, failure);
}

export async function listenSafely<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
  options: ListenOptions = {},
): Promise<() => void> {
  const id = nextListenerId++;
  let stop: () => void;
  try {
    stop = await transport().subscribe(event, (message) =>
      handler({ event: message.event, id, payload: message.payload as T }),
    );
  } catch (failure) {
    warn("listen", event, failure);
    return nothing;
  }
  if (options.target !== undefined && options.target !== shellStart()?.label) {
    stop();
    return nothing;
  }
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    try {
      Promise.resolve(stop()).catch((failure) => warn("unlisten", event, failure));
    } catch (failure) {
      warn("unlisten", event, failure);
    }
  };
}
