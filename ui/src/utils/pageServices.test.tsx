import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const HOUR = 3_600_000;

// Each test gets the utilities as a freshly loaded page has them (their caches start empty).
async function fresh<T>(path: string): Promise<T> {
  vi.resetModules();
  return (await import(path)) as T;
}

describe("PageUtilities", () => {
  let core: FakeCore;
  beforeEach(() => {
    core = new FakeCore();
    installWebkitBridge(core);
    localStorage.clear();
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("installed apps", () => {
    type Module = typeof import("./installedApps");
    const apps = [{ bundle_id: "org.gnome.TextEditor", name: "Text Editor" }];

    it.each([
      ["23 hours old", 23 * HOUR, apps],
      ["25 hours old", 25 * HOUR, null],
    ])("a stored list %s is %s", async (_, age, expected) => {
      const { cachedInstalledApps, INSTALLED_APPS_KEY } = await fresh<Module>("./installedApps");
      const now = 1_000_000_000_000;
      localStorage.setItem(INSTALLED_APPS_KEY, JSON.stringify({ ts: now - age, apps }));
      expect(cachedInstalledApps(now)).toEqual(expected);
    });

    it.each([["not json"], [JSON.stringify({ ts: "yesterday", apps })], [JSON.stringify({ ts: 1, apps: "x" })]])(
      "ignores a malformed stored value %s",
      async (text) => {
        const { cachedInstalledApps, INSTALLED_APPS_KEY } = await fresh<Module>("./installedApps");
        localStorage.setItem(INSTALLED_APPS_KEY, text);
        expect(cachedInstalledApps()).toBeNull();
      },
    );

    it("refreshes once for concurrent callers, stores the list and tells listeners", async () => {
      const { refreshInstalledApps, subscribeInstalledApps, cachedInstalledApps, INSTALLED_APPS_KEY } =
        await fresh<Module>("./installedApps");
      core.table.list_installed_apps = ok(apps);
      const heard = vi.fn();
      const stop = subscribeInstalledApps(heard);
      const [first, second] = await Promise.all([refreshInstalledApps(), refreshInstalledApps()]);
      expect(first).toEqual(apps);
      expect(second).toBe(first);
      expect(core.calls).toHaveLength(1);
      expect(heard).toHaveBeenCalledWith(apps);
      expect(JSON.parse(localStorage.getItem(INSTALLED_APPS_KEY)!).apps).toEqual(apps);
      expect(cachedInstalledApps()).toEqual(apps);
      stop();
      core.table.list_installed_apps = refused("No application folders.");
      expect(await refreshInstalledApps()).toEqual([]);
      expect(heard).toHaveBeenCalledTimes(1);
    });
  });

  describe("application icons", () => {
    it("asks the core once when two components want the same icon at once", async () => {
      let release!: (answer: Answer) => void;
      core.table.get_app_icon = () => new Promise<Answer>((resolve) => (release = resolve)) as unknown as Answer;
      const { AppMonogram } = await fresh<typeof import("./AppMonogram")>("./AppMonogram");
      const view = render(
        <>
          <AppMonogram name="Text Editor" bundleId="org.gnome.TextEditor" />
          <AppMonogram name="Text Editor" bundleId="org.gnome.TextEditor" size="xl" />
        </>,
      );
      expect(view.container.textContent).toBe("TETE");
      await act(async () => release(ok("data:image/png;base64,AAAA")));
      expect(view.container.querySelectorAll("img")).toHaveLength(2);
      expect(core.calls).toEqual([{ cmd: "get_app_icon", args: { bundleId: "org.gnome.TextEditor" } }]);
    });

    it("remembers a missing icon and keeps the initials", async () => {
      core.table.get_app_icon = refused("No icon.");
      const { appIcon } = await fresh<typeof import("./appIcons")>("./appIcons");
      expect(await appIcon("x.y")).toBeNull();
      expect(await appIcon("x.y")).toBeNull();
      expect(core.calls).toHaveLength(1);
    });
  });

  describe("model hub", () => {
    it("opens at a tab with a scope, and plainly with both keys removed", async () => {
      const hub = await fresh<typeof import("./modelHub")>("./modelHub");
      core.table.show_detail_view = ok();
      await hub.openModelHubAt("tts", "installed");
      expect(localStorage.getItem("wim-dax-model-hub-tab")).toBe("tts");
      expect(localStorage.getItem("wim-dax-model-hub-scope")).toBe("installed");
      await hub.openModelHubAt("ocr", "all");
      expect(localStorage.getItem("wim-dax-model-hub-scope")).toBeNull();
      await hub.openModelHub();
      expect(localStorage.getItem("wim-dax-model-hub-tab")).toBeNull();
      expect(core.calls.map((c) => c.args)).toEqual([
        { section: "model-hub" },
        { section: "model-hub" },
        { section: "model-hub" },
      ]);
    });

    it("logs a refusal without throwing", async () => {
      const hub = await fresh<typeof import("./modelHub")>("./modelHub");
      core.table.show_detail_view = refused("No detail window.");
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      await expect(hub.openModelHub()).resolves.toBeUndefined();
      expect(errors).toHaveBeenCalledWith("Failed to open model hub:", "No detail window.");
    });
  });

  describe("permissions and process", () => {
    it("checks and requests through the permission plugin and exits through the process plugin", async () => {
      const permissions = await fresh<typeof import("./permissions")>("./permissions");
      core.table["plugin:macos-permissions|check_input_monitoring_permission"] = ok(true);
      core.table["plugin:macos-permissions|request_microphone_permission"] = ok();
      core.table["plugin:process|exit"] = ok();
      expect(await permissions.checkPermission("input_monitoring")).toBe(true);
      await permissions.requestPermission("microphone");
      await permissions.exitApp();
      expect(core.calls.at(-1)).toEqual({ cmd: "plugin:process|exit", args: { code: 0 } });
    });

    it("prepares a relaunch only on macOS and raises the core's refusal there", async () => {
      const permissions = await fresh<typeof import("./permissions")>("./permissions");
      await permissions.relaunchForPermissions("accessibility");
      expect(core.calls).toEqual([]);
      window.__WIM_DAX_SHELL__!.platform = "macos";
      core.table.prepare_macos_permission_relaunch = refused("Relaunch is already pending.");
      await expect(permissions.prepareRelaunch("accessibility")).rejects.toThrow("Relaunch is already pending.");
    });
  });

  describe("dictation statistics", () => {
    it("reads at mount and after history-updated, keeping the last figures on failure", async () => {
      const { useDictationStats, encouragementLine } =
        await fresh<typeof import("./dictationStats")>("./dictationStats");
      const stats = { total_sessions: 12, total_words: 900, today_words: 600, streak_days: 5, unique_app_count: 1 };
      core.table.get_dictation_stats = ok(stats);
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      const { result } = renderHook(() => useDictationStats());
      await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
      expect(result.current.stats).toEqual(stats);
      expect(encouragementLine(result.current.stats)).toBe("You are moving fast today");
      core.table.get_dictation_stats = refused("History is locked.");
      await act(async () => emitShellEvent("history-updated"));
      await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
      expect(core.calls.filter((c) => c.cmd === "get_dictation_stats")).toHaveLength(2);
      expect(result.current.stats).toEqual(stats);
      expect(errors).toHaveBeenCalledWith("Failed to fetch dictation stats:", "History is locked.");
    });
  });
});
