// The test bridge's messages over one WebSocket per page: a hello with the token, then calls
// matched to their results by id, and the events meant for this page's label.

import type { ShellStart } from "./shellStart";
import type { Args, EventMessage, Transport } from "./transportTypes";

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

interface Message {
  type?: string;
  id?: number;
  status?: string;
  data?: unknown;
  error?: unknown;
  event?: string;
  payload?: unknown;
}

export function websocketTransport(start: ShellStart): Transport {
  const pending = new Map<number, Pending>();
  const handlers = new Set<(message: EventMessage) => void>();
  let nextId = 1;
  let ready: Promise<WebSocket> | undefined;

  const receive = (message: Message) => {
    if (message.type === "event" && typeof message.event === "string") {
      const event = { event: message.event, payload: message.payload ?? null };
      for (const handler of [...handlers]) handler(event);
      return;
    }
    const call = message.type === "result" ? pending.get(message.id ?? -1) : undefined;
    if (!call) return;
    pending.delete(message.id!);
    if (message.status === "ok") call.resolve(message.data);
    else call.reject(message.error);
  };

  const connect = () =>
    new Promise<WebSocket>((resolve, reject) => {
      const socket = new WebSocket(start.url ?? "");
      socket.onopen = () => socket.send(JSON.stringify({ type: "hello", token: start.token, label: start.label }));
      socket.onmessage = ({ data }) => {
        const message = JSON.parse(String(data)) as Message;
        if (message.type === "ready") resolve(socket);
        else receive(message);
      };
      socket.onclose = ({ code }) => {
        const failure = new Error(`The test bridge closed with code ${code}.`);
        reject(failure);
        for (const call of pending.values()) call.reject(failure);
        pending.clear();
      };
    });

  const socket = () => {
    ready ??= connect();
    return ready;
  };

  return {
    async invoke(cmd: string, args: Args) {
      const open = await socket();
      const id = nextId++;
      const answer = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
      open.send(JSON.stringify({ type: "invoke", id, cmd, args }));
      return answer;
    },
    async subscribe(event: string, handler: (message: EventMessage) => void) {
      await socket();
      const filtered = (message: EventMessage) => {
        if (message.event === event) handler(message);
      };
      handlers.add(filtered);
      return () => void handlers.delete(filtered);
    },
  };
}
