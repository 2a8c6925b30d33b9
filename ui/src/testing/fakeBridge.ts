// A stand-in for the core behind the page's bridge: records every call and answers from a
// table, over the view's message handler or over a fake of the test bridge's WebSocket.

export type Answer = { status: "ok"; data: unknown } | { status: "error"; error: unknown };
export type AnswerTable = Record<string, Answer | ((args: Record<string, unknown>) => Answer)>;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeCore {
  calls: Call[] = [];
  constructor(public table: AnswerTable = {}) {}

  answer(cmd: string, args: Record<string, unknown>): Answer {
    this.calls.push({ cmd, args });
    const row = this.table[cmd];
    if (!row) return { status: "error", error: `Command ${cmd} not found` };
    return typeof row === "function" ? row(args) : row;
  }
}

export function emitShellEvent(event: string, payload: unknown = null) {
  window.dispatchEvent(new CustomEvent("wim-dax-event", { detail: { event, payload } }));
}

// The view of window `label` inside WebKit: start object and `bridge` handler.
export function installWebkitBridge(core: FakeCore, label = "main") {
  window.__WIM_DAX_SHELL__ = { label, platform: "linux", version: "test", bridge: "webkit" };
  window.webkit = {
    messageHandlers: {
      bridge: {
        postMessage: async ({ cmd, args }) => core.answer(cmd, args) as never,
      },
    },
  };
}

export function removeBridge() {
  delete window.__WIM_DAX_SHELL__;
  delete window.webkit;
}

// Speaks the test bridge's side: "ready" after a hello with the right token, results by id.
export class FakeSocket {
  static core = new FakeCore();
  static token = "secret";
  static opened: FakeSocket[] = [];
  onopen?: () => void;
  onmessage?: (message: { data: string }) => void;
  onclose?: (close: { code: number }) => void;
  sent: unknown[] = [];

  constructor(public url: string) {
    FakeSocket.opened.push(this);
    setTimeout(() => this.onopen?.(), 0);
  }

  send(text: string) {
    const message = JSON.parse(text);
    this.sent.push(message);
    if (message.type === "hello") {
      if (message.token === FakeSocket.token) this.reply({ type: "ready", label: message.label });
      else this.close(1008);
    } else if (message.type === "invoke") {
      const answer = FakeSocket.core.answer(message.cmd, message.args);
      this.reply({ type: "result", id: message.id, ...answer });
    }
  }

  event(event: string, payload: unknown) {
    this.reply({ type: "event", event, payload });
  }

  close(code = 1000) {
    setTimeout(() => this.onclose?.({ code }), 0);
  }

  private reply(message: unknown) {
    setTimeout(() => this.onmessage?.({ data: JSON.stringify(message) }), 0);
  }
}

export function installWebsocketBridge(core: FakeCore, label = "main", token = FakeSocket.token) {
  FakeSocket.core = core;
  FakeSocket.opened = [];
  window.__WIM_DAX_SHELL__ = {
    label,
    platform: "linux",
    version: "test",
    bridge: "websocket",
    url: "ws://127.0.0.1:1/__wim_dax_bridge",
    token,
  };
  globalThis.WebSocket = FakeSocket as unknown as typeof WebSocket;
}
