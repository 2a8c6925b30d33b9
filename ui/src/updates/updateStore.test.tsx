import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { CHANNEL_EVENT } from "../lib/channel";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { UpdateButton } from "./UpdateButton";
import { UpdateDialog } from "./UpdateDialog";
import { SKIPPED_VERSION_KEY, UpdateStore, type UpdateInfo } from "./updateStore";
import { cleanNotes, megabytes, percentDone } from "./updateText";

// The notifications are read from the calls; the toaster's own rendering is not under test.
vi.mock("sonner", () => ({ toast: Object.assign(vi.fn(), { error: vi.fn() }) }));

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const found = {
  currentVersion: "1.0.0",
  version: "1.1.0",
  date: "2026-03-02T10:00:00Z",
  body: "v1.1.0\n\nFaster start.",
};

const info: UpdateInfo = {
  available: true,
  currentVersion: "1.0.0",
  latestVersion: "1.1.0",
  notes: "Faster start.",
  date: null,
  downloadUrl: "https://example.test",
};

describe("UpdateStore", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({ "plugin:updater|check": ok(found) });
    installWebkitBridge(core);
    localStorage.clear();
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.mocked(toast).mockClear();
    vi.mocked(toast.error).mockClear();
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("checks", () => {
    it("runs one check for callers that overlap", async () => {
      const store = new UpdateStore();
      const [a, b] = await Promise.all([store.check(), store.check()]);
      expect(a).toBe(b);
      expect(core.calls).toHaveLength(1);
      expect(a).toMatchObject({ available: true, latestVersion: "1.1.0", notes: found.body });
      await store.check();
      expect(core.calls).toHaveLength(2);
    });

    it("offers a skipped version again after a manual check", async () => {
      localStorage.setItem(SKIPPED_VERSION_KEY, "1.1.0");
      const store = new UpdateStore();
      await store.checkNow(false);
      expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBe("1.1.0");
      await store.checkNow(true);
      expect(localStorage.getItem(SKIPPED_VERSION_KEY)).toBeNull();
    });

    it.each([
      [true, ok(null), "Wim Dax is up to date.", null],
      [true, refused("manifest unreachable"), null, "Could not check for updates."],
      [false, refused("manifest unreachable"), null, null],
      [false, ok(null), null, null],
    ])("manual %s with answer %j: notice %s, error %s", async (manual, answer, notice, error) => {
      core.table["plugin:updater|check"] = answer;
      const store = new UpdateStore();
      await store.checkNow(manual);
      expect(vi.mocked(toast).mock.calls.map((call) => call[0])).toEqual(notice ? [notice] : []);
      expect(vi.mocked(toast.error).mock.calls).toEqual(
        error ? [[error, { description: "manifest unreachable" }]] : [],
      );
      if (answer.status === "error")
        expect(store.getSnapshot()).toMatchObject({ info: null, error: "manifest unreachable" });
      if (!manual && answer.status === "error") {
        expect(console.warn).toHaveBeenCalledWith(
          "Update manifest unavailable; treating as no update.",
          "manifest unreachable",
        );
      }
    });

    it("falls back to the browser when the in-app install fails", async () => {
      core.table["plugin:updater|download_and_install"] = refused("signature mismatch");
      core.table["plugin:opener|open_url"] = ok();
      vi.spyOn(console, "error").mockImplementation(() => {});
      const store = new UpdateStore();
      await store.check();
      await store.installWithFallback("https://example.test/release");
      expect(core.calls.at(-1)).toEqual({
        cmd: "plugin:opener|open_url",
        args: { url: "https://example.test/release" },
      });
    });
  });

  describe("timers", () => {
    it("checks 2.5 s after mounting, then every 6 hours, and stops when checks are turned off", async () => {
      vi.useFakeTimers();
      const checks = () => core.calls.filter((call) => call.cmd === "plugin:updater|check").length;
      core.table.get_app_settings = ok({ update_checks_enabled: true });
      const { settingsStore } = await import("../stores/useSettings");
      await settingsStore().refreshSettings();
      render(<UpdateButton expanded />);
      await act(() => vi.advanceTimersByTimeAsync(2_400));
      expect(checks()).toBe(0);
      await act(() => vi.advanceTimersByTimeAsync(100));
      expect(checks()).toBe(1);
      expect(screen.getByRole("button", { name: "Update to Wim Dax 1.1.0" })).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(21_600_000));
      expect(checks()).toBe(2);
      core.table.get_app_settings = ok({ update_checks_enabled: false });
      await act(() => settingsStore().refreshSettings());
      expect(screen.queryByRole("button", { name: /Update/ })).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(21_600_000));
      expect(checks()).toBe(2);
      vi.useRealTimers();
    });
  });

  describe("texts", () => {
    it.each([
      ["v1.1.0\n\nFaster start.\nFewer clicks.", "Faster start.\nFewer clicks."],
      ["Wim Dax 1.1.0\r\n1.1.0\r\nFixes", "Fixes"],
      ["Changes in v1.1.0", "Changes in v1.1.0"],
      ["", ""],
    ])("notes %j read %j", (notes, text) => expect(cleanNotes(notes, "1.1.0")).toBe(text));

    it.each([
      [0, "0 MB"],
      [-5, "0 MB"],
      [Number.NaN, "0 MB"],
      [1_572_864, "1.5 MB"],
      [12.6 * 1_048_576, "13 MB"],
    ])("%d bytes read %s", (bytes, text) => expect(megabytes(bytes)).toBe(text));

    it.each([
      [50, 0, null],
      [50, 200, 25],
      [300, 200, 100],
    ])("%d of %d is %s %%", (done, total, percent) => expect(percentDone(done, total)).toBe(percent));
  });

  describe("dialog", () => {
    it("promises verification only once the download has verified, and cannot be closed while installing", async () => {
      let finish: (answer: Answer) => void = () => {};
      core.table["plugin:updater|download_and_install"] = ((args: { onEvent: { channel: number } }) => {
        const send = (index: number, message: unknown) =>
          window.dispatchEvent(
            new CustomEvent(CHANNEL_EVENT, { detail: { id: args.onEvent.channel, index, message } }),
          );
        setTimeout(() => {
          send(0, { event: "Started", data: { contentLength: 0 } });
          send(1, { event: "Progress", data: { chunkLength: 10 } });
        }, 0);
        return new Promise<Answer>((resolve) => (finish = resolve)) as never;
      }) as never;
      const onClose = vi.fn();
      render(<UpdateDialog info={info} onClose={onClose} onInstalling={vi.fn()} />);
      expect(screen.queryByText(/Signed & verified/)).toBeNull();
      expect(screen.getByText("Wim Dax will close, install, and reopen automatically.")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Install & restart" }));
      await pause();
      expect(screen.getByText("Preparing…")).toBeTruthy();
      expect(screen.queryByText(/Signed & verified/)).toBeNull();
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
      expect(onClose).not.toHaveBeenCalled();
      finish(refused("The update's signature does not match."));
      await pause();
      expect(screen.getByRole("alert").textContent).toBe("The update's signature does not match.");
      expect(screen.getByRole("button", { name: "Retry" })).toBeTruthy();
    });
  });
});
