import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { compactNumber } from "./compactNumber";
import { MainShell } from "./MainShell";
import { modelStateNotice } from "./shellNotifications";
import { SIDEBAR_COLLAPSED_KEY } from "./sidebarCollapse";

// Home stands in as a plain text, and "corrections" fails to render.
vi.mock("./sectionContent", () => ({
  sectionContent: (id: string) => {
    if (id === "history") return () => <p>home content</p>;
    if (id === "corrections") {
      return () => {
        throw new Error("broken section");
      };
    }
    return null;
  },
}));

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });

function stubWidth(wide: boolean) {
  window.matchMedia = ((query: string) => ({
    matches: wide,
    media: query,
    addEventListener: () => {},
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
}

const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

function activeSection(): string | undefined {
  return document.querySelector<HTMLElement>("[data-section]")?.dataset.section;
}

describe("MainShell", () => {
  let core: FakeCore;

  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({
      get_app_settings: ok({ onboarding_completed: true, experimental_enabled: false }),
      list_meetings: ok([]),
      list_story_render_jobs: ok([]),
    });
    installWebkitBridge(core);
    localStorage.clear();
    stubWidth(true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeBridge();
  });

  async function openWorkspace() {
    render(<MainShell />);
    await screen.findByTestId("workspace");
    await pause();
  }

  describe("gate", () => {
    it.each<[string, Answer | (() => never), boolean]>([
      ["completed", ok({ onboarding_completed: true }), true],
      ["not completed", ok({ onboarding_completed: false }), false],
      ["completed given as a string", ok({ onboarding_completed: "true" }), false],
      ["an error envelope", refused("Settings are unreadable."), false],
      [
        "a thrown failure",
        () => {
          throw new Error("bridge down");
        },
        false,
      ],
    ])("%s decides the workspace: %s", async (_, answer, workspace) => {
      core.table.get_app_settings = answer as Answer;
      render(<MainShell />);
      expect(screen.getByRole("status")).toBeTruthy();
      await pause();
      expect(screen.queryByTestId("workspace") !== null).toBe(workspace);
      expect(screen.queryByRole("status")).toBeNull();
    });

    it("runs the first entry's calls once, the initializations before the refresh", async () => {
      const { rerender } = render(<MainShell />);
      await screen.findByTestId("workspace");
      await pause();
      rerender(<MainShell />);
      await pause();
      const names = core.calls.map((call) => call.cmd);
      expect(names.filter((name) => name === "initialize_input_synthesis")).toHaveLength(1);
      expect(names.filter((name) => name === "initialize_shortcuts")).toHaveLength(1);
      const refresh = names.lastIndexOf("get_app_settings");
      expect(refresh).toBeGreaterThan(names.indexOf("initialize_shortcuts"));
      expect(names.indexOf("get_available_microphones")).toBeGreaterThan(refresh);
      expect(names).toContain("get_available_output_devices");
    });
  });

  describe("navigation", () => {
    it.each<[string, unknown, string | null]>([
      ["the text settings", "settings", "general"],
      ["story_studio without a section", { view: "story_studio" }, "story-studio"],
      ["listen with create-voices", { view: "listen", section: "create-voices" }, "voice-design"],
      ["refine with a section", { view: "refine", section: "translation" }, "translation"],
      ["an unknown view", { view: "garden", section: "about" }, null],
      ["a number", 7, null],
    ])("a navigate event with %s", async (_, payload, expected) => {
      await openWorkspace();
      act(() => emitShellEvent("navigate", payload));
      expect(activeSection()).toBe(expected ?? "history");
    });

    it("returns to the settings section last visited", async () => {
      await openWorkspace();
      act(() => emitShellEvent("navigate", { view: "settings", section: "privacy" }));
      fireEvent.click(screen.getByRole("tab", { name: "Dictate" }));
      expect(activeSection()).toBe("history");
      act(() => emitShellEvent("navigate", "settings"));
      expect(activeSection()).toBe("privacy");
    });

    it("refuses story_studio from the page but follows its other requests", async () => {
      await openWorkspace();
      act(() => void window.dispatchEvent(new CustomEvent("wim-dax:navigate", { detail: { view: "story_studio" } })));
      expect(activeSection()).toBe("history");
      act(
        () =>
          void window.dispatchEvent(
            new CustomEvent("wim-dax:navigate", { detail: { view: "settings", section: "recording-devices" } }),
          ),
      );
      expect(activeSection()).toBe("recording-devices");
    });

    it("moves between mode tabs with the arrow keys and remembers each mode's section", async () => {
      await openWorkspace();
      fireEvent.click(screen.getByRole("button", { name: "File Transcription" }));
      const tabs = screen.getByRole("tablist");
      screen.getByRole("tab", { name: "Dictate" }).focus();
      fireEvent.keyDown(tabs, { key: "ArrowRight" });
      expect(screen.getByRole("tab", { name: "Refine" }).getAttribute("aria-selected")).toBe("true");
      expect(activeSection()).toBe("write-profiles");
      expect(screen.getByRole("tabpanel").getAttribute("aria-labelledby")).toBe("primary-mode-tab-refine");
      fireEvent.keyDown(tabs, { key: "Home" });
      expect(activeSection()).toBe("file-transcription");
    });

    it("lists lab sections only while experimental features are on, leaving a hidden one", async () => {
      core.table.get_app_settings = ok({ onboarding_completed: true, experimental_enabled: true });
      await openWorkspace();
      act(() => emitShellEvent("navigate", { view: "settings", section: "model-testing" }));
      expect(activeSection()).toBe("model-testing");
      core.table.get_app_settings = ok({ onboarding_completed: true, experimental_enabled: false });
      act(() => emitShellEvent("settings-changed"));
      await vi.waitFor(() => expect(activeSection()).toBe("general"), { timeout: 10_000 });
      const names = within(screen.getByRole("navigation"))
        .getAllByRole("button")
        .map((b) => b.textContent);
      expect(names).not.toContain("Model Testing");
      expect(names).not.toContain("Automation & Agents");
      expect(names.slice(0, 2)).toEqual(["General", "Shortcuts"]);
    });

    it("draws each settings group label once, above its first entry", async () => {
      await openWorkspace();
      act(() => emitShellEvent("navigate", "settings"));
      const labels = Array.from(document.querySelectorAll(".shell-sidebar__group"), (node) => node.textContent);
      expect(labels).toEqual(["Basics", "Intelligence", "System"]);
    });
  });

  describe("sidebar", () => {
    it.each([
      ["wide", true, "1", true, "1"],
      ["narrow", false, "1", false, "0"],
    ])("a stored collapse in a %s window", async (_, wide, stored, collapsed, written) => {
      stubWidth(wide);
      localStorage.setItem(SIDEBAR_COLLAPSED_KEY, stored);
      await openWorkspace();
      expect(screen.getByRole("navigation").classList.contains("shell-sidebar--collapsed")).toBe(collapsed);
      expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe(written);
    });

    it("toggles with Ctrl and backslash only when the key is not repeated", async () => {
      await openWorkspace();
      const nav = screen.getByRole("navigation");
      fireEvent.keyDown(window, { code: "Backslash", ctrlKey: true });
      expect(nav.classList.contains("shell-sidebar--collapsed")).toBe(true);
      expect(localStorage.getItem(SIDEBAR_COLLAPSED_KEY)).toBe("1");
      fireEvent.keyDown(window, { code: "Backslash", ctrlKey: true, repeat: true });
      expect(nav.classList.contains("shell-sidebar--collapsed")).toBe(true);
    });

    it("pulses the generated audio entry for 6 s after each new audio, restarting on the next", async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      await openWorkspace();
      act(() => emitShellEvent("navigate", "listen"));
      const entry = () => screen.getByRole("button", { name: /^Generated Audio/ });
      act(() => emitShellEvent("story-audio-updated"));
      expect(entry().getAttribute("aria-label")).toBe("Generated Audio. Generated audio activity in progress");
      await act(() => vi.advanceTimersByTimeAsync(4_000));
      act(() => emitShellEvent("story-audio-updated"));
      await act(() => vi.advanceTimersByTimeAsync(4_000));
      expect(entry().getAttribute("aria-label")).toMatch(/activity in progress/);
      await act(() => vi.advanceTimersByTimeAsync(2_100));
      expect(entry().getAttribute("aria-label")).toBe("Generated Audio");
    });

    it("shows activity while a render job is queued", async () => {
      core.table.list_story_render_jobs = ok([{ render_id: "r", status: "rendering" }]);
      await openWorkspace();
      act(() => emitShellEvent("navigate", "listen"));
      expect(screen.getByRole("button", { name: /activity in progress/ })).toBeTruthy();
      act(() => emitShellEvent("story-render-queue-updated", [{ render_id: "r", status: "complete" }]));
      expect(screen.getByRole("button", { name: "Generated Audio" })).toBeTruthy();
    });

    it("shows the live meeting, stops it and shows a failure below the button", async () => {
      core.table.list_meetings = ok([
        { id: "done", state: "complete" },
        { id: "m1", state: "recording" },
      ]);
      core.table.stop_meeting = refused("The meeting could not be stopped.");
      await openWorkspace();
      fireEvent.click(screen.getByRole("button", { name: "Stop meeting" }));
      await pause();
      expect(core.calls.find((call) => call.cmd === "stop_meeting")?.args).toEqual({ id: "m1" });
      expect(screen.getByText("The meeting could not be stopped.")).toBeTruthy();
      act(() => emitShellEvent("meeting-updated", { id: "m1", state: "stopping" }));
      expect(screen.getByRole("button", { name: "Saving audio…" }).hasAttribute("disabled")).toBe(true);
      act(() => emitShellEvent("meeting-updated", { id: "other", state: "complete" }));
      expect(screen.getByText("● Meeting recording")).toBeTruthy();
      act(() => emitShellEvent("meeting-updated", { id: "m1", state: "complete" }));
      expect(screen.queryByText("● Meeting recording")).toBeNull();
    });
  });

  describe("workspace", () => {
    it("contains a failing section and recovers when another is chosen", async () => {
      await openWorkspace();
      fireEvent.click(screen.getByRole("button", { name: "Corrections" }));
      expect(screen.getByRole("alert").textContent).toContain("Corrections could not load.");
      expect(console.error).toHaveBeenCalledWith('Section "corrections" failed to load:', expect.any(Error));
      await pause();
      const logged = core.calls.find((call) => call.cmd === "log_page_error");
      expect(String(logged?.args.message)).toContain("broken section");
      fireEvent.click(screen.getByRole("button", { name: "Home" }));
      expect(screen.queryByRole("alert")).toBeNull();
      expect(screen.getByText("home content")).toBeTruthy();
    });

    it("opens the menu with Ctrl+K, takes a second toggle within 150 ms as the same press, and themes with it", async () => {
      core.table.change_app_theme_setting = ok();
      await openWorkspace();
      // The gap is read from the clock; a held clock keeps a loaded machine from stretching it.
      let now = Date.now();
      const clock = vi.spyOn(Date, "now").mockImplementation(() => now);
      fireEvent.keyDown(window, { key: "K", ctrlKey: true });
      expect(screen.getByRole("dialog", { name: "Command menu" })).toBeTruthy();
      now += 200;
      act(() => emitShellEvent("toggle-command-menu"));
      now += 100;
      act(() => emitShellEvent("toggle-command-menu"));
      expect(screen.queryByRole("dialog")).toBeNull();
      now += 200;
      act(() => emitShellEvent("toggle-command-menu"));
      clock.mockRestore();
      const search = screen.getByRole("textbox");
      fireEvent.change(search, { target: { value: "ocean" } });
      fireEvent.keyDown(search, { key: "Enter" });
      await pause();
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(core.calls.find((call) => call.cmd === "change_app_theme_setting")?.args).toEqual({ theme: "ocean" });
    });

    it("opens the preview dialog for a preview request and closes it once resolved", async () => {
      core.table.resolve_post_process_preview = ok();
      await openWorkspace();
      act(() =>
        emitShellEvent("post-process-preview-request", {
          request_id: "p1",
          preview_text: "Fine.",
          source_text: "fine",
        }),
      );
      fireEvent.click(screen.getByRole("button", { name: "Apply" }));
      await pause();
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(core.calls.find((call) => call.cmd === "resolve_post_process_preview")?.args).toEqual({
        requestId: "p1",
        accepted: true,
        finalText: "Fine.",
      });
    });

    it("gives each section a header slot for its own buttons", async () => {
      await openWorkspace();
      expect(document.getElementById("history-section-actions")).not.toBeNull();
    });

    it("dims while the model hub is visible", async () => {
      await openWorkspace();
      const shell = screen.getByTestId("workspace");
      act(() => emitShellEvent("model-hub-visibility", true));
      expect(shell.classList.contains("shell--dimmed")).toBe(true);
      act(() => emitShellEvent("model-hub-visibility", false));
      expect(shell.classList.contains("shell--dimmed")).toBe(false);
    });

    it.each<[string, string, unknown, string]>([
      ["recording-error", "recording-error", "no microphone", "Failed to start recording: no microphone"],
      ["translation-error", "translation-error", "Translation failed.", "Translation failed."],
      [
        "a model that failed to load",
        "model-state-changed",
        { event_type: "loading_failed", model_name: "", error: "bad file" },
        "Failed to load model: unknown model",
      ],
      [
        "another model error",
        "model-state-changed",
        { event_type: "unloaded", error: "ran out of memory" },
        "ran out of memory",
      ],
      [
        "storage gone with a fallback",
        "external-model-storage-disconnected",
        { volume_name: "  Disk  ", fell_back: true },
        "Model storage on Disk was disconnected; using the built-in storage.",
      ],
      [
        "unnamed storage gone",
        "external-model-storage-disconnected",
        { volume_name: " ", fell_back: false },
        "Model storage was disconnected.",
      ],
    ])("notifies %s", async (_, event, payload, text) => {
      await openWorkspace();
      act(() => emitShellEvent(event, payload));
      expect(await screen.findByText(text)).toBeTruthy();
    });

    it("puts a failed model's error in the description and names nothing for a plain state change", () => {
      expect(modelStateNotice({ event_type: "loading_failed", model_name: "tiny", error: "bad file" })).toEqual({
        title: "Failed to load model: tiny",
        description: "bad file",
      });
      expect(modelStateNotice({ event_type: "loading_completed" })).toBeNull();
    });

    it.each([
      [999, "999"],
      [1_234, "1.2k"],
      [2_500_000, "2.5M"],
    ])("writes %d as %s", (value, text) => expect(compactNumber(value)).toBe(text));
  });
});
