// How calls reach the core and events reach the page, chosen once from the start object.

import { shellStart, type ShellStart } from "./shellStart";
import { webkitTransport } from "./webkitTransport";
import type { Transport } from "./transportTypes";
import { websocketTransport } from "./websocketTransport";

export type { Args, EventMessage, Transport } from "./transportTypes";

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
