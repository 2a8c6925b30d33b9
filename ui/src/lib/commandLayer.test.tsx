import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { commands } from "../bindings/commands";
import {
  emitShellEvent,
  FakeCore,
  FakeSocket,
  installWebkitBridge,
  installWebsocketBridge,
  removeBridge,
} from "../testing/fakeBridge";
import { Channel } from "./channel";
import { toResult } from "./commandResult";
import { listenSafely } from "./listenSafely";
import { useShellEvent } from "./useShellEvent";

const PLAIN = [
  "getAvailableTypingTools",
  "getKeyboardImplementation",
  "cancelOperation",
  "getExternalModelStorageDisconnectEvent",
  "checkAppleIntelligenceAvailable",
  "getWindowsMicrophonePermissionStatus",
  "playTestSound",
  "checkCustomSounds",
  "isRecording",
  "requestMeetingPermissions",
  "getActiveSpeechAnalysisDownloads",
  "checkOllamaStatus",
  "getRecommendedOllamaModels",
  "getActiveRefineInstalls",
  "getActiveOcrDownloads",
  "getBindingClashes",
  "getDesktopRoutes",
  "getSettingsNotices",
  "getStartupNotices",
];

// Every method, called by name as the tables below do.
const methods = commands as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;

const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 5)));

// The layer as a freshly loaded page sees it: its transport is chosen at the first call.
async function freshCommands() {
  vi.resetModules();
  return (await import("../bindings/commands")).commands;
}

function eventListeners() {
  const add = vi.spyOn(window, "addEventListener");
  const remove = vi.spyOn(window, "removeEventListener");
  const count = (spy: typeof add) => spy.mock.calls.filter(([name]) => name === "wim-dax-event").length;
  return { added: () => count(add), removed: () => count(remove) };
}

describe("CommandLayer", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = new FakeCore({
      get_app_settings: { status: "ok", data: { app_theme: "light" } },
      is_recording: { status: "ok", data: true },
      get_history_entries_page: { status: "ok", data: { entries: [] } },
      update_field_snapshot: { status: "error", error: "No field snapshot with id 7." },
    });
    installWebkitBridge(core);
  });
  afterEach(() => {
    vi.restoreAllMocks();
    removeBridge();
  });

  it("has one method per command in catalogue order, the infallible ones bare", async () => {
    const names = Object.keys(commands);
    expect(names.slice(0, 3)).toEqual(["changeBinding", "resetBinding", "changePttSetting"]);
    for (const name of names) expect(name).toMatch(/^[a-z][A-Za-z0-9]*$/);
    // Every command answers "value": the bare ones pass it on, the rest wrap it.
    core.answer = () => ({ status: "ok", data: "value" });
    const bare: string[] = [];
    for (const name of names) {
      if ((await methods[name]()) === "value") bare.push(name);
    }
    expect(bare).toEqual(PLAIN);
  });

  it("sends each parameter of a method under a key of its own, in order", async () => {
    for (const [name, method] of Object.entries(methods)) {
      const args = Array.from({ length: method.length }, (_, index) => `argument ${index}`);
      const before = core.calls.length;
      await method(...args).catch(() => undefined); // a bare method rejects the fake's refusal
      expect(Object.values(core.calls[before].args), name).toEqual(args);
    }
  });

  it.each([
    ["getHistoryEntriesPage", [0, 50], "get_history_entries_page", { offset: 0, limit: 50 }],
    ["getAppSettings", [], "get_app_settings", {}],
    ["updateFieldSnapshot", [7, "fixed"], "update_field_snapshot", { id: 7, snapshotText: "fixed" }],
    ["changeTtsDefaultVoiceIdSetting", ["af_heart"], "change_tts_default_voice_id_setting", { voiceId: "af_heart" }],
    [
      "exportReaderAudiobook",
      ["doc", [], "/tmp/a.m4b", "m4b", null, "en", "T", null, "data:x"],
      "export_reader_audiobook",
      {
        documentId: "doc",
        chapters: [],
        outputPath: "/tmp/a.m4b",
        format: "m4b",
        playbackRate: null,
        language: "en",
        title: "T",
        author: null,
        coverDataUrl: "data:x",
      },
    ],
  ])("%s sends its snake_case name with camelCase keys in order", async (method, args, cmd, sent) => {
    await methods[method](...args);
    expect(core.calls).toEqual([{ cmd, args: sent }]);
    expect(Object.keys(core.calls[0].args)).toEqual(Object.keys(sent));
  });

  it("turns a refusal into the envelope and a missing bridge into a rejection", async () => {
    expect(await commands.getAppSettings()).toEqual({ status: "ok", data: { app_theme: "light" } });
    expect(await commands.updateFieldSnapshot(7, "x")).toEqual({
      status: "error",
      error: "No field snapshot with id 7.",
    });
    delete window.webkit;
    await expect(commands.updateFieldSnapshot(7, "x")).rejects.toThrow("no command bridge");
  });

  it("resolves a bare method to its value and rejects it on a refusal", async () => {
    expect(await commands.isRecording()).toBe(true);
    core.table.is_recording = { status: "error", error: "busy" };
    await expect(commands.isRecording()).rejects.toBe("busy");
  });

  it("rethrows an error object from the page's own script unchanged", async () => {
    const failure = new TypeError("broken");
    await expect(toResult(Promise.reject(failure))).rejects.toBe(failure);
  });

  it("rejects every call and warns once per subscription outside the shell", async () => {
    removeBridge();
    const outside = await freshCommands();
    const { listenSafely: listen } = await import("./listenSafely");
    await expect(outside.getAppSettings()).rejects.toBeInstanceOf(Error);
    await expect(outside.isRecording()).rejects.toBeInstanceOf(Error);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const stop = await listen("settings-changed", () => {});
    expect(warn).toHaveBeenCalledOnce();
    expect(warn.mock.calls[0][0]).toContain('listen "settings-changed"');
    stop();
    stop();
    expect(warn).toHaveBeenCalledOnce();
  });

  it.each(["webkit", "websocket"])("answers the same table over the %s transport", async (kind) => {
    if (kind === "websocket") installWebsocketBridge(core);
    const client = await freshCommands();
    expect(await client.getHistoryEntriesPage(0, 50)).toEqual({ status: "ok", data: { entries: [] } });
    expect(await client.updateFieldSnapshot(7, "x")).toEqual({
      status: "error",
      error: "No field snapshot with id 7.",
    });
    expect(await client.isRecording()).toBe(true);
    expect(await client.getAppSettings()).toEqual({ status: "ok", data: { app_theme: "light" } });
    expect(core.calls.map((call) => call.cmd)).toEqual([
      "get_history_entries_page",
      "update_field_snapshot",
      "is_recording",
      "get_app_settings",
    ]);
  });

  it("says hello once over the test bridge, matches overlapping calls and hands on events", async () => {
    installWebsocketBridge(core, "detail-view");
    const client = await freshCommands();
    const { listenSafely: listen } = await import("./listenSafely");
    const [settings, recording] = await Promise.all([client.getAppSettings(), client.isRecording()]);
    expect(settings.status).toBe("ok");
    expect(recording).toBe(true);
    expect(FakeSocket.opened).toHaveLength(1);
    const socket = FakeSocket.opened[0];
    expect(socket.sent[0]).toEqual({ type: "hello", token: "secret", label: "detail-view" });
    const seen: unknown[] = [];
    await listen("settings-changed", ({ payload }) => seen.push(payload));
    socket.event("mic-level", [1]);
    socket.event("settings-changed", null);
    await flush();
    expect(seen).toEqual([null]);
  });

  it("rejects the calls a closed test bridge leaves unanswered", async () => {
    installWebsocketBridge(core, "main", "wrong");
    const client = await freshCommands();
    await expect(client.getAppSettings()).rejects.toThrow("closed with code 1008");
  });

  it("unsubscribes once when the function is called twice", async () => {
    const listeners = eventListeners();
    const seen: number[] = [];
    const stop = await listenSafely<number>("mic-level", ({ payload }) => seen.push(payload));
    emitShellEvent("mic-level", 1);
    emitShellEvent("history-updated", 2);
    stop();
    stop();
    emitShellEvent("mic-level", 3);
    expect(seen).toEqual([1]);
    expect([listeners.added(), listeners.removed()]).toEqual([1, 1]);
  });

  it("passes a target label only for this view's own label", async () => {
    const seen: string[] = [];
    await listenSafely("navigate", () => seen.push("main"), { target: "main" });
    await listenSafely("navigate", () => seen.push("detail"), { target: "detail-view" });
    emitShellEvent("navigate", "settings");
    expect(seen).toEqual(["main"]);
  });

  it("numbers the records of one subscription with its listener id", async () => {
    const ids: number[] = [];
    await listenSafely("a", ({ id }) => ids.push(id));
    await listenSafely("a", ({ id }) => ids.push(id));
    emitShellEvent("a");
    emitShellEvent("a");
    expect(new Set(ids).size).toBe(2);
    expect(ids[0]).toBe(ids[2]);
  });

  function Listener({ name, onEvent }: { name: string; onEvent: (payload: unknown) => void }) {
    useShellEvent(name, ({ payload }) => onEvent(payload));
    return null;
  }

  it("follows a change of the event name and drops the first event", async () => {
    const seen: unknown[] = [];
    const view = render(<Listener name="first" onEvent={(p) => seen.push(p)} />);
    await flush();
    view.rerender(<Listener name="second" onEvent={(p) => seen.push(p)} />);
    await flush();
    emitShellEvent("first", 1);
    emitShellEvent("second", 2);
    expect(seen).toEqual([2]);
    view.unmount();
  });

  it("unsubscribes as soon as a subscription completes after the unmount", async () => {
    const listeners = eventListeners();
    const seen: unknown[] = [];
    const view = render(<Listener name="history-updated" onEvent={(p) => seen.push(p)} />);
    view.unmount();
    await flush();
    emitShellEvent("history-updated", 1);
    expect(seen).toEqual([]);
    expect([listeners.added(), listeners.removed()]).toEqual([1, 1]);
  });

  it("hands an event to the latest handler without subscribing again", async () => {
    const listeners = eventListeners();
    const seen: string[] = [];
    const view = render(<Listener name="mic-level" onEvent={() => seen.push("old")} />);
    await flush();
    view.rerender(<Listener name="mic-level" onEvent={() => seen.push("new")} />);
    emitShellEvent("mic-level", [0.5]);
    expect(seen).toEqual(["new"]);
    expect(listeners.added()).toBe(1);
    view.unmount();
  });

  it("delivers channel messages in index order and closes after the last", () => {
    const got: string[] = [];
    const channel = new Channel<string>((message) => got.push(message));
    const send = (detail: object) =>
      window.dispatchEvent(new CustomEvent("wim-dax-channel", { detail: { id: channel.id, ...detail } }));
    send({ index: 2, message: "c" });
    send({ index: 0, message: "a" });
    expect(got).toEqual(["a"]);
    send({ index: 2, end: true });
    send({ index: 1, message: "b" });
    expect(got).toEqual(["a", "b", "c"]);
    expect(channel.closed()).toBe(true);
    send({ index: 3, message: "late" });
    new Channel<string>((message) => got.push(`other ${message}`));
    expect(got).toEqual(["a", "b", "c"]);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":{"channel":${channel.id}}}`);
  });
});
