import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";

describe("SettingsStore", () => {
  describe("component views", () => {
    let core: FakeCore;
    beforeEach(() => {
      core = new FakeCore({
        get_app_settings: { status: "ok", data: { app_theme: "light", app_font_scale: 1, audio_feedback: true } },
        change_app_font_scale_setting: { status: "ok", data: null },
        change_app_theme_setting: { status: "ok", data: null },
      });
      installWebkitBridge(core);
    });
    afterEach(() => {
      cleanup();
      removeBridge();
    });

    it("re-renders a several-keys view only when one of its keys changes", async () => {
      vi.resetModules();
      const { settingsStore, useSettingsKeys, useSettings } = await import("./useSettings");
      const store = settingsStore();
      await store.refreshSettings();
      let themeRenders = 0;
      function Theme() {
        const { app_theme } = useSettingsKeys(["app_theme"]);
        themeRenders++;
        return <span data-testid="theme">{app_theme}</span>;
      }
      function Everything() {
        const { audioFeedbackEnabled, isUpdating } = useSettings();
        return <span data-testid="all">{`${audioFeedbackEnabled} ${isUpdating("app_font_scale")}`}</span>;
      }
      const view = render(
        <>
          <Theme />
          <Everything />
        </>,
      );
      const before = themeRenders;
      await act(() => store.updateSetting("app_font_scale", 1.2));
      expect(themeRenders).toBe(before);
      expect(view.getByTestId("all").textContent).toBe("true false");
      await act(() => store.updateSetting("app_theme", "dark"));
      expect(themeRenders).toBe(before + 1);
      expect(view.getByTestId("theme").textContent).toBe("dark");
    });
  });
});
