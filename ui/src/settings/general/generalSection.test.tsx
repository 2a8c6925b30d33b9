import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import { createTranslator } from "../../i18n/i18n";
import { NAVIGATE_EVENT } from "../navigate";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { GeneralAppSettingsSection } from "./GeneralAppSettingsSection";
import { LanguagePicker } from "./LanguagePicker";
import { RuntimeMemoryMeter } from "./RuntimeMemoryMeter";
import { SettingsCoach } from "./SettingsCoach";
import { AppLanguageSelector } from "./AppLanguageSelector";

const memory = (app: number, sidecar: number | null) =>
  ok({ app_rss_mb: app, sidecar_rss_mb: sidecar, sidecar_running: sidecar !== null, sidecar_pid: null });

const general = (settings: Partial<AppSettings>, table = {}) =>
  mountWith(settings, <GeneralAppSettingsSection />, { get_runtime_memory_status: memory(100, null), ...table });

function openUnloadList() {
  fireEvent.click(screen.getByRole("button", { name: /^Free Up Model Memory/ }));
  return screen.getByRole("listbox", { name: "Free Up Model Memory" });
}

describe("GeneralSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  describe("model unload timeout", () => {
    it("shows the stored choice and sends a new one", async () => {
      const { calls } = await general({ model_unload_timeout: "hour1" }, { set_model_unload_timeout: ok() });
      const list = openUnloadList();
      expect(within(list).getByRole("option", { selected: true }).textContent).toBe(
        "After 1 hour (best for frequent use)",
      );
      fireEvent.click(within(list).getByRole("option", { name: "After 2 minutes (saves memory quickly)" }));
      await flush();
      expect(calls("set_model_unload_timeout")).toEqual([{ timeout: "min2" }]);
    });

    it.each([
      [true, true],
      [false, false],
      ["true", false],
      [1, false],
    ])("debug_mode %s offers the five-second choice: %s", async (debug, offered) => {
      await general({ model_unload_timeout: "never", debug_mode: debug as boolean });
      const list = openUnloadList();
      expect(within(list).queryByRole("option", { name: "After 5 seconds (debug)" }) !== null).toBe(offered);
    });

    it("shows no choice for a stored five-second value outside debug mode", async () => {
      await general({ model_unload_timeout: "sec5", debug_mode: false });
      const list = openUnloadList();
      expect(within(list).queryByRole("option", { selected: true })).toBeNull();
    });
  });

  it("shows the text size as a percentage in the header and the slider", async () => {
    const { view } = await general({ app_font_scale: 1.15, app_theme: "ocean", selected_language: "de" });
    const stats = view.container.querySelector(".section-header__stats")!;
    expect(stats.textContent).toBe("ThemeOceanText size115%ListeningDE");
    expect(view.container.querySelector(".slider-row__value")?.textContent).toBe("115%");
  });

  describe("runtime memory", () => {
    it.each([
      [9000, null, "100%"],
      [4096, null, "50%"],
      [3000, 1096.4, "50%"],
    ])("app %s MB and sidecar %s MB fill %s", async (app, sidecar, fill) => {
      const { view } = await mountWith({}, <RuntimeMemoryMeter />, { get_runtime_memory_status: memory(app, sidecar) });
      expect((view.getByTestId("memory-fill") as HTMLElement).style.width).toBe(fill);
    });

    it("polls every five seconds, keeps the last numbers on failure and stops on unmount", async () => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
      const { core, view } = await mountWith({}, <RuntimeMemoryMeter />, {
        get_runtime_memory_status: memory(4096, null),
      });
      core.table.get_runtime_memory_status = refused("Memory could not be read.");
      await act(() => vi.advanceTimersByTimeAsync(5000));
      expect(view.getByRole("status").textContent).toContain("4096 MB active");
      const late = deferred();
      core.table.get_runtime_memory_status = late.row;
      await act(() => vi.advanceTimersByTimeAsync(5000));
      const polls = core.calls.length;
      view.unmount();
      late.release(memory(8192, null));
      await act(() => vi.advanceTimersByTimeAsync(20000));
      expect(core.calls.length).toBe(polls);
    });
  });

  describe("recognition language picker", () => {
    async function openPicker(settings: Partial<AppSettings> = { selected_language: "auto" }) {
      const mounted = await mountWith(settings, <LanguagePicker />, { change_selected_language_setting: ok() });
      fireEvent.click(screen.getByRole("button", { name: settings.selected_language === "auto" ? /Auto/ : /./ }));
      return { ...mounted, search: screen.getByPlaceholderText("Search languages...") };
    }
    const names = () => screen.queryAllByRole("option").map((o) => o.textContent);

    it.each([
      ["ger", "German"],
      ["zh-hans", "Chinese"],
      ["auto", "Auto"],
    ])("the query %s finds %s", async (query, found) => {
      const { search } = await openPicker();
      fireEvent.change(search, { target: { value: query } });
      expect(names().some((name) => name?.includes(found))).toBe(true);
    });

    it("finds Simplified Chinese through its code", async () => {
      const { search } = await openPicker();
      fireEvent.change(search, { target: { value: "zh-hans" } });
      expect(names()).toHaveLength(1);
    });

    it("wraps the highlight, picks with Enter and clears the query with Escape", async () => {
      const { search, calls } = await openPicker();
      fireEvent.keyDown(search, { key: "ArrowUp" });
      const highlighted = () => document.querySelector("[data-highlighted]")?.textContent;
      expect(highlighted()).toBe(names().at(-1));
      fireEvent.keyDown(search, { key: "ArrowDown" });
      expect(highlighted()).toBe("Auto");
      fireEvent.change(search, { target: { value: "nothing-like-this" } });
      expect(screen.getByText("No languages found")).toBeTruthy();
      fireEvent.keyDown(search, { key: "Escape" });
      expect(screen.queryByPlaceholderText("Search languages...")).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: /Auto/ }));
      const again = screen.getByPlaceholderText("Search languages...") as HTMLInputElement;
      expect(again.value).toBe("");
      fireEvent.change(again, { target: { value: "german" } });
      fireEvent.keyDown(again, { key: "Enter" });
      await flush();
      expect(calls("change_selected_language_setting")).toEqual([{ language: "de" }]);
    });
  });

  it("goes back to the previous interface language when the store refuses the new one", async () => {
    const i18n = createTranslator({ loaders: { de: async () => ({ appLanguage: { title: "Anwendungssprache" } }) } });
    await mountWith(
      { app_language: "en" },
      <AppLanguageSelector />,
      { change_app_language_setting: refused("No.") },
      {},
      i18n,
    );
    fireEvent.click(screen.getByRole("button", { name: /Application Language/ }));
    fireEvent.click(screen.getByRole("option", { name: "Deutsch (German)" }));
    await flush();
    await flush();
    expect(i18n.language).toBe("en");
    expect(screen.getByText("Application Language")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("Failed to apply app language change:", expect.any(Error));
  });

  describe("settings coach", () => {
    const answer = (actions: { action_type: string; label: string; payload: string }[]) =>
      ok({
        user_text: null,
        assistant_text: "It is under Refine.",
        audio_base64: null,
        session_id: "s1",
        suggested_actions: actions,
      });

    it("prepares one session, shows only open-setting actions and navigates by section", async () => {
      const heard: unknown[] = [];
      const listener = (event: Event) => heard.push((event as CustomEvent).detail);
      window.addEventListener(NAVIGATE_EVENT, listener);
      const { calls } = await mountWith({}, <SettingsCoach />, {
        convo_prepare_session: ok({ session_id: "s1" }),
        convo_send_text_turn: answer([
          { action_type: "open_setting", label: "Open translation", payload: "translation" },
          { action_type: "open_url", label: "Read more", payload: "https://example.invalid" },
        ]),
      });
      const field = screen.getByRole("textbox", { name: "Ask Settings Coach" });
      for (const question of ["  Where is translation? ", "And again"]) {
        fireEvent.change(field, { target: { value: question } });
        fireEvent.keyDown(field, { key: "Enter" });
        await flush();
      }
      expect(calls("convo_prepare_session")).toEqual([{ mode: "settings_coach", voiceId: null, context: null }]);
      expect(calls("convo_send_text_turn")[0]).toEqual({
        sessionId: "s1",
        text: "Where is translation?",
        context: null,
      });
      expect(screen.queryByRole("button", { name: "Read more" })).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Open translation" }));
      window.removeEventListener(NAVIGATE_EVENT, listener);
      expect(heard).toEqual([{ view: "refine", section: "translation" }]);
    });

    it("shows a failure as an alert and keeps the question", async () => {
      await mountWith({}, <SettingsCoach />, {
        convo_prepare_session: ok({ session_id: "s1" }),
        convo_send_text_turn: refused("The coach model is not loaded."),
      });
      const field = screen.getByRole("textbox", { name: "Ask Settings Coach" }) as HTMLInputElement;
      fireEvent.change(field, { target: { value: "push to talk?" } });
      fireEvent.click(screen.getByRole("button", { name: "Ask" }));
      await flush();
      expect(screen.getByRole("alert").textContent).toBe("The coach model is not loaded.");
      expect(field.value).toBe("push to talk?");
    });
  });
});
