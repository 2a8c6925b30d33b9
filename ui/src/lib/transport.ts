// How calls reach the core and events reach the page, chosen once from the start object.

import { shellStart, type ShellStart } from "./shellStart";
import { webkitTransport } from "./webkitTransport";
import { websocketTransport } from "./websocketTransport";

export type Args = Record<string, unknown>;

// What the core sent with an event, as a subscription hands it on.
export interface EventMessage {
  event: string;
  payload: unknown;
}

export interface Transport {
  // Resolves to the command's data; rejects with the core's error value for a refusal and with
  // an Error when the bridge itself fails.
  invoke(cmd: string, args: Args): Promise<unknown>;
  // Resolves to the function that ends the subscription.
  subscribe(event: string, handler: (message: EventMessage) => void): Promise<() => void>;
}

function outsideShell(): Transport {
  const missing = () =>
    Promise.reject(new Error("This page runs outside the Wim Dax shell and has no command bridge."));
  return { invoke: missing, subscribe: missing };
}

export function transportFor(start: ShellStart | undefined): Transport {
  if (start?.bridge === "webkit") return webkitTransport();
  if (start?.bridge === "websocket") return websocketTransport(start);
  return outsideShell();
}

let current: Transport | undefined;

// The page's transport; the start object never changes during a page's life.
export function transport(): Transport {
  current ??= transportFor(shellStart());
  return current;
}
