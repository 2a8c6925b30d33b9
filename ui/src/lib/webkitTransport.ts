// Calls posted to the view's `bridge` message handler; events as window events.

import type { Args, EventMessage, Transport } from "./transportTypes";

interface Envelope {
  status: "ok" | "error";
  data?: unknown;
  error?: unknown;
}

interface BridgeHandler {
  postMessage(message: { cmd: string; args: Args }): Promise<Envelope>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { bridge?: BridgeHandler; fileDrop?: { postMessage(claim: boolean): void } } };
  }
}

export const EVENT_NAME = "wim-dax-event";

async function invoke(cmd: string, args: Args): Promise<unknown> {
  const bridge = window.webkit?.messageHandlers?.bridge;
  if (!bridge) throw new Error("This view has no command bridge.");
  const answer = await bridge.postMessage({ cmd, args });
  if (answer?.status === "ok") return answer.data;
  if (answer?.status === "error") throw answer.error;
  throw new Error(`The command bridge answered ${cmd} with no status.`);
}

// A window listener filtered by name: it cannot fail inside a view.
async function subscribe(event: string, handler: (message: EventMessage) => void) {
  const listener = (raw: Event) => {
    const detail = (raw as CustomEvent<EventMessage>).detail;
    if (detail?.event === event) handler(detail);
  };
  window.addEventListener(EVENT_NAME, listener);
  return () => window.removeEventListener(EVENT_NAME, listener);
}

export function webkitTransport(): Transport {
  return { invoke, subscribe };
}
