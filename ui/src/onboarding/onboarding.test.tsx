import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { MainShell } from "../shell/MainShell";
import { modelStore } from "../stores/useModelStore";
import { FakeCore, installWebkitBridge, removeBridge, type Answer, type AnswerTable } from "../testing/fakeBridge";
import { MODEL_HUB_TAB_KEY } from "../utils/modelHub";
import { nextStep, previousStep, progressFill, type Step } from "./onboardingSteps";
import { Onboarding } from "./Onboarding";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const region = () => screen.getAllByRole("region")[0].getAttribute("aria-label");

describe("Onboarding", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({
      change_app_theme_setting: ok(),
      get_app_settings: ok({ onboarding_completed: false, app_theme: "galaxy" }),
    });
    installWebkitBridge(core);
    window.matchMedia = ((query: string) => ({
      matches: true,
      media: query,
      addEventListener() {},
      removeEventListener() {},
    })) as never;
  });
  afterEach(() => {
    cleanup();
    removeBridge();
  });

  describe("steps", () => {
    it.each<[Step, string, Step | null]>([
      ["model", "linux", "appearance"],
      ["model", "macos", "permissions"],
      ["permissions", "linux", "appearance"],
      ["refine", "linux", "model"],
      ["welcome", "linux", null],
    ])("back from %s on %s goes to %s", (step, platform, expected) =>
      expect(previousStep(step, platform)).toBe(expected),
    );

    it.each<[Step, boolean, string, Step | null]>([
      ["appearance", false, "macos", "permissions"],
      ["appearance", false, "linux", "model"],
      ["permissions", true, "macos", null],
      ["permissions", false, "linux", "model"],
      ["modes", false, "linux", "tutorial"],
      ["tutorial", false, "linux", null],
    ])("forward from %s (permissions only %s) on %s goes to %s", (step, only, platform, expected) =>
      expect(nextStep(step, only, platform)).toBe(expected),
    );

    it.each<[Step, string, number]>([
      ["welcome", "linux", 0],
      ["permissions", "macos", (2 / 6) * 100],
      ["model", "macos", (3 / 6) * 100],
      ["model", "linux", (2 / 5) * 100],
      ["tutorial", "linux", 100],
    ])("the fill at %s on %s is %d %%", (step, platform, fill) =>
      expect(progressFill(step, platform)).toBeCloseTo(fill),
    );
  });

  describe("flow", () => {
    it("passes over the permission step on Linux both ways", async () => {
      render(<Onboarding permissionsOnly={false} onComplete={vi.fn()} />);
      await screen.findByText("Local by default");
      fireEvent.click(screen.getByRole("button", { name: "Get started" }));
      expect(region()).toBe("Appearance");
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      await pause();
      expect(region()).toBe("model");
      expect(screen.getByRole("listitem", { current: "step" }).textContent).toBe("Model");
      // Five gaps between the six steps Linux shows: the model step is two of them in.
      expect(screen.getByTestId("progress-fill").style.width).toBe("40%");
      fireEvent.click(screen.getByRole("button", { name: "Back" }));
      expect(region()).toBe("Appearance");
    });

    it.each([
      ["linux", ["Overview", "Appearance", "Model", "Refine", "Modes", "First Dictation"]],
      ["macos", ["Overview", "Appearance", "Permissions", "Model", "Refine", "Modes", "First Dictation"]],
    ])("lists on the progress bar of %s only the steps it shows", async (platform, entries) => {
      window.__WIM_DAX_SHELL__!.platform = platform;
      render(<Onboarding permissionsOnly={false} onComplete={vi.fn()} />);
      const bar = await screen.findByRole("group", { name: "Setup progress" });
      expect([...bar.querySelectorAll("li")].map((item) => item.textContent)).toEqual(entries);
    });

    it("writes the chosen theme at once", async () => {
      render(<Onboarding permissionsOnly={false} onComplete={vi.fn()} />);
      fireEvent.click(await screen.findByRole("button", { name: "Get started" }));
      const swatches = screen.getAllByRole("button", { name: /^Choose .* theme$/ });
      expect(swatches).toHaveLength(15);
      expect(swatches[0].getAttribute("aria-label")).toBe("Choose Light theme");
      fireEvent.click(swatches[0]);
      await pause();
      expect(core.calls.filter((call) => call.cmd === "change_app_theme_setting").map((call) => call.args)).toEqual([
        { theme: "light" },
      ]);
    });

    // Each later step is passed over the way a user without engine or apps would.
    const walkToTheLastStep = async (answers: AnswerTable = {}) => {
      Object.assign(core.table, {
        set_onboarding_completed: ok(),
        get_available_models: ok([]),
        check_ollama_status: ok({ installed: false, running: false, models: [] }),
        get_recommended_ollama_models: ok([]),
        list_installed_apps: ok([]),
        list_write_rules: ok([]),
        get_latest_history_entry: ok(null),
        show_detail_view: ok(),
        ...answers,
      });
      await act(async () => {
        await modelStore().loadModels();
        await modelStore().loadCurrentModel();
      });
      render(<MainShell />);
      fireEvent.click(await screen.findByRole("button", { name: "Get started" }));
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      for (const step of ["model", "Refine", "Modes"]) {
        await waitFor(() => expect(region()).toBe(step));
        fireEvent.click(await screen.findByRole("button", { name: "Skip for now" }));
      }
      await waitFor(() => expect(region()).toBe("tutorial"));
    };
    const completions = () =>
      core.calls.filter((call) => call.cmd === "set_onboarding_completed").map((call) => call.args);
    const section = () => document.querySelector("[data-section]")?.getAttribute("data-section");

    it("completes once, stores it and opens the workspace", async () => {
      await walkToTheLastStep();
      fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
      expect(await screen.findByTestId("workspace")).toBeTruthy();
      expect(completions()).toEqual([{ completed: true }]);
    });

    const recogniser = {
      id: "apple-speech-analyzer",
      name: "System recogniser",
      description: "",
      size_mb: 0,
      is_downloaded: true,
      is_recommended: true,
      is_custom: false,
      supported_languages: ["en"],
    };
    const overview = JSON.stringify({
      stt: {
        providers: [],
        models: [{ id: "apple-speech-analyzer", runnable: true, readiness_status: "ready", readiness_issues: [] }],
      },
    });

    it("troubleshoots a missing model in the model list", async () => {
      await walkToTheLastStep({
        get_available_microphones: ok([
          { index: "default", name: "Default", is_default: true },
          { index: "1", name: "mic", is_default: false },
        ]),
      });
      fireEvent.click(screen.getByRole("button", { name: "Troubleshoot" }));
      expect(await screen.findByTestId("workspace")).toBeTruthy();
      expect(completions()).toEqual([{ completed: true }]);
      await waitFor(() =>
        expect(core.calls.filter((call) => call.cmd === "show_detail_view").map((call) => call.args)).toEqual([
          { section: "model-hub" },
        ]),
      );
      expect(localStorage.getItem(MODEL_HUB_TAB_KEY)).toBe("stt");
    });

    it("troubleshoots a missing microphone in the recording settings when the model can transcribe", async () => {
      await walkToTheLastStep({
        get_available_models: ok([recogniser]),
        get_current_model: ok("apple-speech-analyzer"),
        get_model_platform_overview_json: ok(overview),
        set_active_model: ok(),
        get_available_microphones: ok([{ index: "default", name: "Default", is_default: true }]),
      });
      await screen.findByText("System recogniser is selected and can transcribe.");
      fireEvent.click(screen.getByRole("button", { name: "Troubleshoot" }));
      expect(await screen.findByTestId("workspace")).toBeTruthy();
      expect(completions()).toEqual([{ completed: true }]);
      await waitFor(() => expect(section()).toBe("recording-devices"));
      expect(core.calls.map((call) => call.cmd)).not.toContain("show_detail_view");
    });
  });
});
