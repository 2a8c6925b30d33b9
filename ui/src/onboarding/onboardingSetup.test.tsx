import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { InstalledApp, ModelInfo, WriteRule } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { modelStore } from "../stores/useModelStore";
import { settingsStore } from "../stores/useSettings";
import {
  emitShellEvent,
  FakeCore,
  installWebkitBridge,
  removeBridge,
  type Answer,
  type AnswerTable,
} from "../testing/fakeBridge";
import { INSTALLED_APPS_KEY } from "../utils/installedApps";
import { MODEL_HUB_TAB_KEY } from "../utils/modelHub";
import { NAVIGATE_EVENT } from "../settings/navigate";
import { FirstDictationStep } from "./FirstDictationStep";
import { modelChoice } from "./modelChoice";
import { speechRows } from "./speechReadiness";
import { ModelStep } from "./ModelStep";
import { ModesStep } from "./ModesStep";
import { offeredModes, rulesFor } from "./modeBlueprints";
import { RefineStep } from "./RefineStep";
import { WelcomeStep } from "./WelcomeStep";
import {
  RefineEngineStore,
  refinePhase,
  resetRefineEngineStore,
  targetModel,
  type RefineEngineState,
} from "./refineEngineStore";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

function model(id: string, fields: Partial<ModelInfo> = {}): ModelInfo {
  return {
    id,
    name: id,
    description: "",
    size_mb: 100,
    partial_size: 0,
    is_downloaded: false,
    is_downloading: false,
    is_recommended: false,
    is_custom: false,
    supported_languages: ["en"],
    ...fields,
  } as ModelInfo;
}

const app = (bundle_id: string, name: string): InstalledApp => ({ bundle_id, name });
const rule = (bundle_ids: string[]): WriteRule => ({
  id: "r",
  name: "Existing",
  enabled: true,
  priority: 50,
  matchers: { bundle_ids, url_patterns: [] },
  overrides: {} as WriteRule["overrides"],
});
const names = (core: FakeCore) => core.calls.map((call) => call.cmd);

async function show(step: ReactNode) {
  render(
    <>
      {step}
      <Toaster />
    </>,
  );
  await pause();
}

describe("OnboardingSetup", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({ get_app_settings: ok({ onboarding_completed: false, bindings: {} }) });
    installWebkitBridge(core);
    localStorage.clear();
    resetRefineEngineStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("model step", () => {
    const showStep = async (models: ModelInfo[], current = "") => {
      Object.assign(core.table, {
        get_available_models: ok(models),
        get_current_model: ok(current),
        has_any_models_available: ok(models.some((m) => m.is_downloaded)),
      });
      const store = modelStore();
      await act(async () => {
        await store.initialize();
        await store.loadModels();
        await store.loadCurrentModel();
      });
      const onContinue = vi.fn();
      await show(<ModelStep onContinue={onContinue} onBack={vi.fn()} />);
      return onContinue;
    };

    it("offers recommended models first, the rest by size, and finds the installed one", () => {
      const catalogue = [
        model("big", { size_mb: 900 }),
        model("rec-a", { is_recommended: true }),
        model("small", { size_mb: 40 }),
        model("rec-b", { is_recommended: true }),
      ];
      const choice = modelChoice(catalogue, "");
      expect(choice.recommended.map((m) => m.id)).toEqual(["rec-a", "rec-b"]);
      expect(choice.others.map((m) => m.id)).toEqual(["small", "big"]);
      expect(choice.featured?.id).toBe("rec-a");
      expect(choice.installed).toBeUndefined();
    });

    const downloaded = (id: string, is_recommended = false) => model(id, { is_downloaded: true, is_recommended });
    it.each([
      ["the current model", [downloaded("a"), downloaded("b"), downloaded("r", true)], "b", "b"],
      ["a recommended model when none is current", [downloaded("a"), downloaded("r", true)], "", "r"],
      ["the first downloaded otherwise", [model("n"), downloaded("a"), downloaded("b")], "gone", "a"],
    ])("counts %s as installed", (_, catalogue, current, expected) =>
      expect(modelChoice(catalogue, current).installed?.id).toBe(expected),
    );

    it("downloads the chosen model with a progress card, then activates it and continues", async () => {
      let release: (answer: Answer) => void = () => {};
      // The command answers when the download ends, as the real one does.
      core.table.download_model = () => new Promise<Answer>((resolve) => (release = resolve)) as never;
      const onContinue = await showStep([model("rec", { name: "Rec Model", is_recommended: true })]);
      fireEvent.click(screen.getByRole("button", { name: /Download Rec Model/ }));
      await pause();
      expect(screen.getByText("Downloading your model")).toBeTruthy();
      expect(screen.getByText("Preparing...")).toBeTruthy();
      act(() =>
        emitShellEvent("model-download-progress", {
          model_id: "rec",
          downloaded: 52_428_800,
          total: 104_857_600,
          percentage: 50,
        }),
      );
      expect(screen.getByText("50%")).toBeTruthy();
      expect(screen.getByText(/50\.0 MB \/ 100 MB/)).toBeTruthy();

      core.table.get_available_models = ok([
        model("rec", { name: "Rec Model", is_recommended: true, is_downloaded: true }),
      ]);
      core.table.set_active_model = ok();
      await act(async () => release({ status: "ok", data: null }));
      await pause();
      expect(core.calls.filter((c) => c.cmd === "set_active_model").map((c) => c.args)).toEqual([{ modelId: "rec" }]);
      expect(onContinue).toHaveBeenCalledTimes(1);
    });

    it("does not download a model a second time while it is already downloading", async () => {
      core.table.download_model = ok();
      await showStep([
        model("rec", { name: "Rec Model", is_recommended: true, is_downloading: true, partial_size: 10_485_760 }),
      ]);
      expect(modelStore().isDownloading("rec")).toBe(true);
      expect(screen.queryByRole("button", { name: /Download Rec Model/ })).toBeNull();
      expect(screen.getByRole("progressbar", { name: "Downloading" }).getAttribute("aria-valuenow")).toBe("10");
      expect(await modelStore().downloadModel("rec")).toBe(true);
      expect(names(core)).not.toContain("download_model");
      act(() => emitShellEvent("model-download-cancelled", "rec"));
    });

    it.each([
      ["a failed download", { download_model: refused("Network down") }, "Could not download the model: Network down"],
      [
        "a failed activation",
        { download_model: ok(), set_active_model: refused("Busy") },
        "Could not switch to this model. Try again or pick another.",
      ],
    ])("reports %s and lets the user choose again", async (_, answers, message) => {
      const onContinue = await showStep([model("rec", { name: "Rec Model", is_recommended: true })]);
      Object.assign(core.table, answers);
      if ("set_active_model" in answers)
        core.table.get_available_models = ok([
          model("rec", { name: "Rec Model", is_recommended: true, is_downloaded: true }),
        ]);
      fireEvent.click(screen.getByRole("button", { name: /Download Rec Model/ }));
      // Said once or twice: by the step, and by a toast that may come first.
      expect((await screen.findAllByText(message)).length).toBeGreaterThan(0);
      expect(onContinue).not.toHaveBeenCalled();
      expect(screen.queryByText("Downloading your model")).toBeNull();
    });

    it("goes on with an installed model and downloads more without changing the choice", async () => {
      Object.assign(core.table, { set_active_model: ok(), download_model: ok() });
      const onContinue = await showStep(
        [model("mine", { name: "Mine", is_downloaded: true }), model("extra", { name: "Extra" })],
        "mine",
      );
      expect(screen.getByText("Mine is on this computer and ready to use.")).toBeTruthy();
      fireEvent.click(screen.getByRole("button", { name: "Download more models (optional)" }));
      fireEvent.click(screen.getByRole("button", { name: /Download Extra/ }));
      await pause();
      expect(names(core)).toContain("download_model");
      expect(names(core)).not.toContain("set_active_model");
      fireEvent.click(screen.getByRole("button", { name: "Use this model" }));
      await pause();
      expect(core.calls.filter((c) => c.cmd === "set_active_model").map((c) => c.args)).toEqual([{ modelId: "mine" }]);
      expect(onContinue).toHaveBeenCalledTimes(1);
    });

    it.each([
      [
        "no model on this computer",
        [model("rec", { is_recommended: true })],
        "",
        "Download a model to get started.",
        "Your speech model is ready",
      ],
      [
        "a model ready to use",
        [model("mine", { is_downloaded: true }), model("rec", { is_recommended: true })],
        "mine",
        "a speech model is ready to use.",
        "Download a model to get started.",
      ],
    ])("says under its heading what fits %s", async (_, catalogue, current, says, never) => {
      await showStep(catalogue, current);
      const step = document.querySelector(".onboarding-step")!.textContent!;
      expect(step).toContain(says);
      expect(step).not.toContain(never);
    });

    it("offers a retry for an empty catalogue, and a skip there as on every model step", async () => {
      const onContinue = await showStep([]);
      expect(screen.getByText("No speech models are available")).toBeTruthy();
      const before = names(core).filter((n) => n === "get_available_models").length;
      fireEvent.click(screen.getByRole("button", { name: "Try again" }));
      await pause();
      expect(names(core).filter((n) => n === "get_available_models").length).toBe(before + 1);
      fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
      expect(onContinue).toHaveBeenCalledTimes(1);
    });

    it("can be passed over while a download runs that may never end", async () => {
      core.table.download_model = () => new Promise<Answer>(() => {}) as never;
      const onContinue = await showStep([model("rec", { name: "Rec Model", is_recommended: true })]);
      fireEvent.click(screen.getByRole("button", { name: /Download Rec Model/ }));
      await pause();
      fireEvent.click(screen.getByRole("button", { name: "Skip for now" }));
      expect(onContinue).toHaveBeenCalledTimes(1);
      act(() => emitShellEvent("model-download-cancelled", "rec"));
    });
  });

  describe("model step on a computer that cannot run every model", () => {
    // The catalogue as Linux lists it: an Apple-silicon row marked recommended by its maker, a
    // Whisper download that runs here, and the system recogniser that is already installed.
    const catalogue = [
      model("mlx-turbo", { name: "Turbo (MLX)", is_recommended: true, size_mb: 1600 }),
      model("whisper-small", { name: "Whisper Small", is_recommended: true, size_mb: 480 }),
      model("apple-speech-analyzer", {
        name: "System recogniser",
        engine_type: "AppleSpeech",
        is_recommended: true,
        is_downloaded: true,
        size_mb: 0,
      }),
      model("whisper-tiny", { name: "Whisper Tiny", size_mb: 75 }),
      model("mlx-parakeet", { name: "Parakeet (MLX)", size_mb: 600 }),
    ];
    const row = (id: string, readiness_status: string, readiness_issues: string[] = []) => ({
      id,
      runnable: readiness_status === "ready",
      readiness_status,
      readiness_issues,
    });
    const overview = JSON.stringify({
      stt: {
        providers: [],
        models: [
          row("mlx-turbo", "unavailable", ["MLX models need Apple silicon."]),
          row("whisper-small", "missing", ["Whisper Small is listed in Wim Dax but not downloaded yet."]),
          row("apple-speech-analyzer", "ready"),
          row("whisper-tiny", "missing"),
          row("mlx-parakeet", "unavailable", ["MLX models need Apple silicon."]),
        ],
      },
    });
    const rows = speechRows(overview);
    const featured = () =>
      screen.queryByTestId("featured-model")?.querySelector(".catalog-card__title")?.textContent ?? null;

    const showStep = async (answers: AnswerTable = {}) => {
      Object.assign(core.table, {
        get_available_models: ok(catalogue),
        get_current_model: ok(""),
        has_any_models_available: ok(true),
        get_model_platform_overview_json: ok(overview),
        set_active_model: ok(),
        ...answers,
      });
      await act(async () => {
        await modelStore().initialize();
        await modelStore().loadModels();
        await modelStore().loadCurrentModel();
      });
      const onContinue = vi.fn();
      await show(<ModelStep onContinue={onContinue} onBack={vi.fn()} />);
      await pause();
      return onContinue;
    };

    it.each([
      [true, "Whisper Small"],
      [false, null],
    ])("online %s features %s and always offers the installed recogniser", async (online, download) => {
      vi.spyOn(navigator, "onLine", "get").mockReturnValue(online);
      const onContinue = await showStep();
      expect(featured()).toBe(download);
      expect(screen.getByTestId("installed-model").textContent).toContain(
        "System recogniser is on this computer and ready to use.",
      );
      expect(!!screen.queryByText("This computer is offline, so models cannot be downloaded now.")).toBe(!online);
      fireEvent.click(screen.getByRole("button", { name: "Use this model" }));
      await pause();
      expect(core.calls.filter((c) => c.cmd === "set_active_model").map((c) => c.args)).toEqual([
        { modelId: "apple-speech-analyzer" },
      ]);
      expect(onContinue).toHaveBeenCalledTimes(1);
    });

    it("offers the installed recogniser while the program fetches its Whisper model, and says why when that fails", async () => {
      await showStep();
      expect(screen.queryByTestId("installed-model-problem")).toBeNull();
      const sentence =
        "The Whisper model of the built-in recogniser could not be fetched (No network.); until then pocketsphinx hears US English dictations.";
      expect(screen.getByTestId("installed-model").textContent).not.toContain("Fetching its Whisper model");
      act(() =>
        emitShellEvent("model-download-progress", {
          model_id: "apple-speech-analyzer",
          downloaded: 1,
          total: 2,
          percentage: 50,
        }),
      );
      expect((screen.getByTestId("use-installed-model") as HTMLButtonElement).disabled).toBe(false);
      expect(screen.getByTestId("installed-model").textContent).toContain(
        "Fetching its Whisper model; until it is ready, pocketsphinx hears your dictations in US English",
      );
      expect(
        screen.getByTestId("installed-model").querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow"),
      ).toBe("50");
      act(() =>
        emitShellEvent("model-download-progress", {
          model_id: "whisper-tiny",
          downloaded: 1,
          total: 2,
          percentage: 50,
        }),
      );
      expect((screen.getByTestId("use-installed-model") as HTMLButtonElement).disabled).toBe(true);
      act(() => emitShellEvent("model-download-cancelled", "whisper-tiny"));
      act(() =>
        emitShellEvent("artifact-download-progress", {
          domain: "stt",
          artifact_id: "apple-speech-analyzer",
          phase: "failed",
          error: sentence,
        }),
      );
      await pause();
      expect(screen.getByTestId("installed-model-problem").textContent).toBe(sentence);
      expect((screen.getByTestId("use-installed-model") as HTMLButtonElement).disabled).toBe(false);
    });

    it("never features or recommends a row that cannot run here, and lists those last with their reason", async () => {
      const choice = modelChoice(catalogue, "", rows);
      expect(choice.recommended.map((m) => m.id)).toEqual(["whisper-small"]);
      expect(choice.unavailable.map((m) => m.id)).toEqual(["mlx-turbo", "mlx-parakeet"]);
      await showStep();
      fireEvent.click(screen.getByRole("button", { name: "Download more models (optional)" }));
      const listed = [...document.querySelectorAll(".onboarding-models .catalog-card__title")].map(
        (title) => title.textContent,
      );
      expect(listed).toEqual(["Whisper Tiny", "Turbo (MLX)", "Parakeet (MLX)"]);
      const unavailable = screen.getByTestId("unavailable-mlx-turbo");
      expect(unavailable.textContent).toContain("MLX models need Apple silicon.");
      expect(unavailable.textContent).not.toContain("Recommended");
      expect(unavailable.querySelector("button")).toBeNull();
    });

    it("shows the download command's own sentence under the card it keeps, beside the installed recogniser", async () => {
      vi.spyOn(navigator, "onLine", "get").mockReturnValue(true);
      const sentence =
        "Could not reach huggingface.co: Connection refused. You can also place a model file in /home/u/models/stt/ yourself.";
      const onContinue = await showStep({ download_model: refused(sentence) });
      fireEvent.click(screen.getByRole("button", { name: /Download Whisper Small/ }));
      const alert = await screen.findByRole("alert");
      expect(alert.textContent).toBe(`Could not download the model: ${sentence}`);
      expect(featured()).toBe("Whisper Small");
      expect(screen.getByTestId("featured-model").nextElementSibling).toBe(alert);
      expect(screen.getByRole("button", { name: /Download Whisper Small/ }).getAttribute("title")).toBeNull();
      expect(screen.getByTestId("use-installed-model")).toBeTruthy();
      expect(onContinue).not.toHaveBeenCalled();
    });
  });

  describe("refine step", () => {
    const state = (fields: Partial<RefineEngineState>): RefineEngineState => ({
      ...new RefineEngineStore().getSnapshot(),
      status: { installed: false, running: false, models: [] },
      ...fields,
    });

    it.each<[string, Partial<RefineEngineState>, string]>([
      ["no status yet", { status: null }, "checking"],
      ["a check running", { checking: true, installing: true }, "checking"],
      ["an installation", { installing: true }, "installing"],
      ["the model in use pulling", { pullingModels: new Set(["smollm2:135m"]) }, "pulling"],
      ["another model pulling", { pullingModels: new Set(["other"]), installedModels: ["mine"] }, "idle"],
      ["installed, running, with a model", { status: { installed: true, running: true, models: ["m"] } }, "ready"],
      ["running without a model", { status: { installed: true, running: true, models: [] } }, "idle"],
    ])("with %s the phase is %s", (_, fields, phase) => expect(refinePhase(state(fields))).toBe(phase));

    it.each([
      [["qwen:0.5b", "smollm2:135m"], "smollm2:135m"],
      [["qwen:0.5b"], "qwen:0.5b"],
      [[], "smollm2:135m"],
    ])("recommended %j installs %s", (ids, target) =>
      expect(targetModel(ids.map((id) => ({ id, label: id, description: "", is_pulled: false })))).toBe(target),
    );

    const showStep = async (arrivedBack = false) => {
      const handlers = { onContinue: vi.fn(), onBack: vi.fn() };
      await show(
        <RefineStep
          onContinue={handlers.onContinue}
          onBack={handlers.onBack}
          onReady={arrivedBack ? handlers.onBack : handlers.onContinue}
        />,
      );
      return handlers;
    };

    it.each([
      [false, "onContinue"],
      [true, "onBack"],
    ] as const)("an engine ready on entry (reached going back: %s) moves on untouched", async (arrivedBack, way) => {
      Object.assign(core.table, {
        check_ollama_status: ok({ installed: true, running: true, models: ["llama3:8b"] }),
        get_recommended_ollama_models: ok([]),
      });
      const handlers = await showStep(arrivedBack);
      expect(handlers[way]).toHaveBeenCalledTimes(1);
      expect(names(core).filter((n) => n !== "check_ollama_status" && n !== "get_recommended_ollama_models")).toEqual(
        [],
      );
    });

    it("installs, starts, pulls the default model, makes it the refine default and continues once", async () => {
      let status = { installed: false, running: false, models: [] as string[] };
      Object.assign(core.table, {
        check_ollama_status: () => ok(status),
        get_recommended_ollama_models: ok([
          { id: "smollm2:135m", label: "SmolLM2", description: "", is_pulled: false },
        ]),
        install_ollama: () => {
          status = { installed: true, running: false, models: [] };
          return ok();
        },
        start_ollama_serve: () => {
          status = { ...status, running: true };
          return ok();
        },
        pull_ollama_model: () => {
          status = { ...status, models: ["smollm2:135m"] };
          return ok();
        },
        set_post_process_provider: ok(),
        change_post_process_model_setting: ok(),
        change_post_process_enabled_setting: ok(),
      });
      await act(() => settingsStore().refreshSettings());
      const handlers = await showStep();
      expect(screen.getByText("Polish your words on this computer")).toBeTruthy();
      core.calls = [];
      fireEvent.click(screen.getByRole("button", { name: "Install local refine" }));
      await vi.waitFor(() => expect(handlers.onContinue).toHaveBeenCalledTimes(1), { timeout: 10_000 });
      expect(names(core).filter((n) => n !== "get_app_settings")).toEqual([
        "install_ollama",
        "check_ollama_status",
        "check_ollama_status",
        "start_ollama_serve",
        "check_ollama_status",
        "get_recommended_ollama_models",
        "check_ollama_status",
        "pull_ollama_model",
        "check_ollama_status",
        "set_post_process_provider",
        "change_post_process_model_setting",
        "change_post_process_enabled_setting",
      ]);
      expect(core.calls.find((c) => c.cmd === "pull_ollama_model")?.args).toEqual({ modelName: "smollm2:135m" });
      expect(core.calls.find((c) => c.cmd === "change_post_process_model_setting")?.args).toEqual({
        providerId: "ollama",
        model: "smollm2:135m",
      });
      expect(core.calls.find((c) => c.cmd === "change_post_process_enabled_setting")?.args).toEqual({ enabled: true });
      expect(handlers.onContinue).toHaveBeenCalledTimes(1);
    });

    it.each([
      [
        "the installation",
        { install_ollama: refused("no") },
        "Could not install the local refine engine.",
        "start_ollama_serve",
      ],
      [
        "the start",
        { install_ollama: ok(), start_ollama_serve: refused("no") },
        "The refine engine was installed but could not be started.",
        "get_recommended_ollama_models",
      ],
      [
        "the pull",
        { install_ollama: ok(), start_ollama_serve: ok(), pull_ollama_model: refused("no") },
        "Could not download the refine model.",
        "set_post_process_provider",
      ],
    ])("stops when %s fails and says so", async (_, answers, message, never) => {
      Object.assign(core.table, {
        check_ollama_status: ok({ installed: false, running: false, models: [] }),
        get_recommended_ollama_models: ok([]),
        ...answers,
      });
      const handlers = await showStep();
      core.calls = [];
      // The engine reports installed once the installation went through.
      if (answers.install_ollama.status === "ok")
        core.table.check_ollama_status = ok({ installed: true, running: false, models: [] });
      fireEvent.click(screen.getByRole("button", { name: "Install local refine" }));
      expect((await screen.findByRole("alert")).textContent).toBe(message);
      expect(names(core)).not.toContain(never);
      expect(handlers.onContinue).not.toHaveBeenCalled();
      expect(screen.getByRole("button", { name: "Skip for now" })).toBeTruthy();
    });
  });

  describe("modes step", () => {
    it.each<[string, InstalledApp[], WriteRule[], Record<string, string[]>]>([
      [
        "a JetBrains bundle prefix",
        [app("com.jetbrains.intellij", "IntelliJ IDEA")],
        [],
        { coding: ["com.jetbrains.intellij"] },
      ],
      [
        "name fragments of desktop entries",
        [app("org.mozilla.Thunderbird", "Thunderbird Mail"), app("code", "Visual Studio Code")],
        [],
        { email: ["org.mozilla.Thunderbird"], coding: ["code"] },
      ],
      ["a bundle id in other case", [app(" COM.APPLE.MAIL ", "Post")], [], { email: [" COM.APPLE.MAIL "] }],
      [
        "duplicates and apps without an id",
        [app("slack", "Slack"), app("slack", "Slack (beta)"), app("", "Discord")],
        [],
        { chat: ["slack"] },
      ],
      [
        "apps already in a rule",
        [app("md.obsidian", "Obsidian"), app("org.gnome.Terminal", "Terminal")],
        [rule(["md.obsidian"])],
        { coding: ["org.gnome.Terminal"] },
      ],
    ])("matches %s", (_, apps, rules, expected) => {
      const offered = offeredModes(apps, rules);
      expect(Object.fromEntries(offered.map((mode) => [mode.blueprint.id, mode.apps.map((a) => a.bundle_id)]))).toEqual(
        expected,
      );
    });

    it("offers modes for the desktop entries of a typical Linux desktop", () => {
      // Bundle ids as the desktop entries give them: StartupWMClass where set, else the file's id.
      const desktop = [
        app("thunderbird", "Thunderbird"),
        app("org.gnome.Evolution", "Evolution"),
        app("Slack", "Slack"),
        app("TelegramDesktop", "Telegram Desktop"),
        app("org.gnome.TextEditor", "Text Editor"),
        app("libreoffice-writer", "LibreOffice Writer"),
        app("Code", "Visual Studio Code"),
        app("org.gnome.Terminal", "Terminal"),
        app("org.kde.konsole", "Konsole"),
        app("jetbrains-pycharm-ce", "PyCharm Community Edition"),
        app("firefox-esr", "Firefox ESR"),
        app("org.gnome.Nautilus", "Files"),
        app("org.gnome.Calculator", "Calculator"),
      ];
      const offered = offeredModes(desktop, []);
      expect(Object.fromEntries(offered.map((mode) => [mode.blueprint.id, mode.apps.map((a) => a.bundle_id)]))).toEqual(
        {
          email: ["thunderbird", "org.gnome.Evolution"],
          chat: ["Slack", "TelegramDesktop"],
          notes: ["org.gnome.TextEditor", "libreoffice-writer"],
          coding: ["Code", "org.gnome.Terminal", "org.kde.konsole", "jetbrains-pycharm-ce"],
        },
      );
    });

    it("gives the chosen modes priorities from 100 down in table order", () => {
      const rules = rulesFor(offeredModes([app("code", "Code"), app("thunderbird", "Mail")], []).reverse());
      expect(rules.map((r) => [r.name, r.priority, r.matchers])).toEqual([
        ["Email", 100, { bundle_ids: ["thunderbird"], url_patterns: [] }],
        ["Coding", 90, { bundle_ids: ["code"], url_patterns: [] }],
      ]);
      expect(rules[1].overrides).toMatchObject({
        stt_language: "en",
        tone_id: "coding",
        paste_method: "ctrl_v",
        auto_submit: false,
        append_trailing_space: false,
        cleanup_level: null,
      });
      expect(new Set(rules.map((r) => r.id)).size).toBe(2);
    });

    const showStep = async (apps: InstalledApp[], answers: AnswerTable = {}) => {
      Object.assign(core.table, { list_installed_apps: ok(apps), list_write_rules: ok([]), ...answers });
      const onContinue = vi.fn();
      await show(<ModesStep onContinue={onContinue} onBack={vi.fn()} />);
      return onContinue;
    };

    it("shows the cached apps at once, then creates the selected modes and turns the rules on", async () => {
      localStorage.setItem(
        INSTALLED_APPS_KEY,
        JSON.stringify({ ts: Date.now(), apps: [app("thunderbird", "Thunderbird Mail")] }),
      );
      const onContinue = await showStep([app("thunderbird", "Thunderbird Mail"), app("slack", "Slack")], {
        upsert_write_rule: (args) => ok(args.rule),
        change_write_rules_enabled_setting: ok(),
        change_app_aware_tone_enabled_setting: ok(),
      });
      expect(screen.getByText("2 modes fit the apps on this computer.")).toBeTruthy();
      // Only what was offered first is chosen for the user; a mode found later waits to be picked.
      const pressed = () =>
        screen.getAllByRole("button", { pressed: true }).map((b) => b.querySelector("strong")?.textContent);
      expect(pressed()).toEqual(["Email"]);
      fireEvent.click(screen.getByRole("button", { name: /^Chat/ }));
      expect(pressed()).toEqual(["Email", "Chat"]);
      fireEvent.click(screen.getByRole("button", { name: "Create selected modes" }));
      await pause();
      const upserts = core.calls.filter((c) => c.cmd === "upsert_write_rule").map((c) => c.args.rule as WriteRule);
      expect(upserts.map((r) => [r.name, r.priority])).toEqual([
        ["Email", 100],
        ["Chat", 90],
      ]);
      expect(names(core).slice(-3)).toEqual([
        "change_write_rules_enabled_setting",
        "change_app_aware_tone_enabled_setting",
        "get_app_settings",
      ]);
      expect(core.calls.find((c) => c.cmd === "change_write_rules_enabled_setting")?.args).toEqual({ enabled: true });
      expect(onContinue).toHaveBeenCalledTimes(1);
    });

    it("continues without rules when nothing is selected", async () => {
      const onContinue = await showStep([app("slack", "Slack")]);
      fireEvent.click(screen.getByRole("button", { pressed: true }));
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      expect(onContinue).toHaveBeenCalledTimes(1);
      expect(names(core)).not.toContain("upsert_write_rule");
    });

    it("stays with a notice when a rule cannot be saved", async () => {
      const onContinue = await showStep([app("slack", "Slack")], {
        upsert_write_rule: refused("Command upsert_write_rule not found"),
      });
      fireEvent.click(screen.getByRole("button", { name: "Create selected modes" }));
      expect(await screen.findByText("Could not create Dictation Modes. Try again or skip for now.")).toBeTruthy();
      expect(onContinue).not.toHaveBeenCalled();
      expect(console.error).toHaveBeenCalledWith("Failed to create onboarding dictation modes:", expect.any(Error));
    });

    const NONE_FIT =
      "None of the apps found on this computer fits a dictation mode yet. Continue, and add modes later in Dictation Modes.";
    it.each<[string, InstalledApp[], string]>([
      ["no app that fits", [app("org.gnome.Nautilus", "Files")], NONE_FIT],
      ["one", [app("org.gnome.Terminal", "Terminal")], "1 mode fits the apps on this computer."],
      [
        "two",
        [app("org.gnome.Terminal", "Terminal"), app("thunderbird", "Thunderbird")],
        "2 modes fit the apps on this computer.",
      ],
    ])("says how many modes fit with %s", async (_, apps, status) => {
      await showStep(apps);
      expect(screen.getByRole("status").textContent).toBe(status);
    });

    it("lets the user continue when no app fits", async () => {
      const onContinue = await showStep([]);
      expect(screen.getByRole("status").textContent).toBe(NONE_FIT);
      fireEvent.click(screen.getByRole("button", { name: "Continue" }));
      expect(onContinue).toHaveBeenCalledTimes(1);
      expect(names(core)).not.toContain("upsert_write_rule");
    });
  });

  describe("first dictation step", () => {
    const recogniser = model("apple-speech-analyzer", {
      name: "System recogniser",
      is_downloaded: true,
      is_recommended: true,
    });
    const mlx = model("mlx-turbo", { name: "Turbo (MLX)", is_downloaded: true });
    const overview = JSON.stringify({
      stt: {
        providers: [],
        models: [
          { id: "apple-speech-analyzer", runnable: true, readiness_status: "ready", readiness_issues: [] },
          {
            id: "mlx-turbo",
            runnable: false,
            readiness_status: "unavailable",
            readiness_issues: ["MLX models need Apple silicon."],
          },
        ],
      },
    });
    // The microphone list always starts with this entry, whether or not a microphone is there.
    const DEFAULT_INPUT = { index: "default", name: "Default", is_default: true };
    // A computer where a dictation can succeed: the recogniser selected, a microphone, text insertion.
    const READY: AnswerTable = {
      get_available_models: ok([recogniser, mlx]),
      get_current_model: ok("apple-speech-analyzer"),
      get_model_platform_overview_json: ok(overview),
      get_available_microphones: ok([DEFAULT_INPUT, { index: "1", name: "USB Microphone", is_default: false }]),
      initialize_input_synthesis: ok(),
      show_detail_view: ok(),
    };
    const showStep = async (settings: Record<string, unknown>, latest: unknown = null, answers: AnswerTable = {}) => {
      Object.assign(
        core.table,
        READY,
        { get_app_settings: ok(settings), get_latest_history_entry: ok(latest) },
        answers,
      );
      await act(async () => {
        await settingsStore().refreshSettings();
        await modelStore().loadModels();
        await modelStore().loadCurrentModel();
      });
      const onContinue = vi.fn();
      render(<FirstDictationStep onContinue={onContinue} />);
      await pause();
      await pause();
      return onContinue;
    };
    const binding = (current: string, fallback = "") => ({
      id: "x",
      name: "",
      description: "",
      current_binding: current,
      default_binding: fallback,
    });
    const check = (id: string) => document.querySelector(`[data-check="${id}"]`) as HTMLElement;
    // The navigation requests the step makes, kept until the test ends.
    let navigations: unknown[] = [];
    const hold = (event: Event) => navigations.push((event as CustomEvent).detail);
    beforeEach(() => {
      navigations = [];
      window.addEventListener(NAVIGATE_EVENT, hold);
    });
    afterEach(() => window.removeEventListener(NAVIGATE_EVENT, hold));

    it("shows each shortcut from its binding, its default, or as not set", async () => {
      await showStep({
        bindings: { transcribe: binding("option+shift+space"), transcribe_with_post_process: binding("", "") },
      });
      expect(screen.getByTestId("shortcut-transcribe").textContent).toBe("Alt + Shift + Space");
      expect(screen.getByTestId("shortcut-refine").textContent).toBe("Not set");
      cleanup();
      await showStep({ bindings: { transcribe_with_post_process: binding("", "cmd+shift+space") } });
      expect(screen.getByTestId("shortcut-refine").textContent).toBe("Super + Shift + Space");
    });

    it.each<[string, unknown, string, string]>([
      [
        "hold-to-talk (the default)",
        undefined,
        "Click into any text field, hold the shortcut while you speak, and release it.",
        "Hold shortcut, speak, release",
      ],
      [
        "hold-to-talk",
        true,
        "Click into any text field, hold the shortcut while you speak, and release it.",
        "Hold shortcut, speak, release",
      ],
      [
        "toggle",
        false,
        "Click into any text field, press the shortcut, speak, and press it again.",
        "Press shortcut, speak, press again",
      ],
    ])("tells how to dictate in %s mode", async (_, pushToTalk, instruction, hint) => {
      await showStep({ bindings: {}, ...(pushToTalk === undefined ? {} : { push_to_talk: pushToTalk }) });
      expect(screen.getByText(instruction)).toBeTruthy();
      cleanup();
      render(<WelcomeStep onContinue={vi.fn()} />);
      expect(screen.getByText(hint)).toBeTruthy();
    });

    // Where the desktop lets no text reach the app in front, the welcome promises what happens
    // instead of text landing at the cursor.
    it.each<[string, Record<string, string>, string, string]>([
      [
        "typed",
        { keys: "virtual-keyboard", clipboard: "wlr-data-control" },
        "Works across apps",
        "The text lands where your cursor is.",
      ],
      [
        "left on the clipboard",
        { keys: "none", clipboard: "wlr-data-control" },
        "Text left on the clipboard",
        "The text is left on the clipboard: press Ctrl+V to paste it.",
      ],
      [
        "kept in the history",
        { keys: "none", clipboard: "process-only" },
        "Text kept in the history",
        "The text is kept in the history for you to copy.",
      ],
    ])("the welcome says the text is %s", async (_, routes, promise, feature) => {
      Object.assign(core.table, READY, {
        get_app_settings: ok({}),
        get_desktop_routes: ok({ session: "wayland", ...routes }),
      });
      render(<WelcomeStep onContinue={vi.fn()} />);
      expect(await screen.findByText(promise)).toBeTruthy();
      expect(screen.getByText(feature)).toBeTruthy();
      const shown = document.body.textContent ?? "";
      for (const other of ["Works across apps", "The text lands where your cursor is."].filter(
        (text) => text !== promise && text !== feature,
      ))
        expect(shown).not.toContain(other);
    });

    it("says what each check found on a computer where dictation can work", async () => {
      await showStep({ bindings: {}, selected_microphone: "USB Microphone" });
      expect(
        [check("model"), check("microphone"), check("insertion")].map((item) => [item.dataset.state, item.textContent]),
      ).toEqual([
        ["ready", "System recogniser is selected and can transcribe."],
        ["ready", "The microphone USB Microphone is connected."],
        ["ready", "Text can be inserted into the app in front."],
      ]);
      expect(screen.getByRole("button", { name: "Waiting for your dictation..." })).toBeTruthy();
      expect(screen.queryByTestId("open-model-list")).toBeNull();
    });

    it.each<[string, string | null, string, string]>([
      ["the default", "default", "ready", "The system's default microphone is used.Connected: USB Microphone, Headset"],
      ["none", null, "ready", "The system's default microphone is used.Connected: USB Microphone, Headset"],
      ["a connected one", "Headset", "ready", "The microphone Headset is connected."],
      [
        "one that is not connected",
        "Desk Mic",
        "ready",
        "Desk Mic is not connected, so the system's default microphone is used.Connected: USB Microphone, Headset",
      ],
    ])("names the microphone a dictation uses with %s chosen", async (_, chosen, state, says) => {
      const microphones = [
        DEFAULT_INPUT,
        { index: "1", name: "USB Microphone", is_default: false },
        { index: "2", name: "Headset", is_default: false },
      ];
      await showStep({ bindings: {}, selected_microphone: chosen }, null, {
        get_available_microphones: ok(microphones),
      });
      expect([check("microphone").dataset.state, check("microphone").textContent]).toEqual([state, says]);
    });

    // The default entry is marked default while the system has a default input, which may be
    // an input the list leaves out: the monitor of an output on a machine without microphones.
    it.each<[string, boolean, string, string]>([
      ["a default input only", true, "ready", "No microphone is listed, so the system's default input is used."],
      ["no input at all", false, "blocked", "No microphone was found."],
    ])("with %s says whether a dictation can record", async (_, systemInput, state, says) => {
      await showStep({ bindings: {} }, null, {
        get_available_microphones: ok([{ ...DEFAULT_INPUT, is_default: systemInput }]),
      });
      expect([check("microphone").dataset.state, check("microphone").textContent]).toEqual([state, says]);
    });

    it.each<[string, string, string]>([
      ["no model selected", "", "No speech model is selected, so nothing can be transcribed yet."],
      [
        "a model that cannot run here",
        "mlx-turbo",
        "Turbo (MLX) is selected but cannot transcribe on this computer yet.MLX models need Apple silicon.",
      ],
    ])("with %s claims nothing is ready and offers the model list instead of waiting", async (_, current, says) => {
      await showStep({ bindings: {} }, null, {
        get_current_model: ok(current),
        get_available_microphones: ok([{ ...DEFAULT_INPUT, is_default: false }]),
        initialize_input_synthesis: refused("Failed to initialize input system: There is no display to send keys to."),
      });
      expect(check("model").dataset.state).toBe("blocked");
      expect(check("model").textContent).toBe(says);
      expect(check("microphone").textContent).toBe("No microphone was found.");
      expect(check("insertion").textContent).toBe(
        "Failed to initialize input system: There is no display to send keys to.",
      );
      expect(screen.queryByText(/ready/i)).toBeNull();
      expect(screen.queryByRole("button", { name: "Waiting for your dictation..." })).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Open the model list" }));
      await pause();
      expect(core.calls.filter((c) => c.cmd === "show_detail_view").map((c) => c.args)).toEqual([
        { section: "model-hub" },
      ]);
      expect(localStorage.getItem(MODEL_HUB_TAB_KEY)).toBe("stt");
    });

    it.each<[string, string, boolean, unknown]>([
      [
        "the model",
        "Transcription failed: Model failed to load.. Your recording was saved to Recent History.",
        true,
        undefined,
      ],
      [
        "the microphone",
        "Failed to open microphone stream: No input device found",
        false,
        { view: "settings", section: "recording-devices" },
      ],
    ])("shows a failed dictation's error and troubleshoots %s", async (_, error, modelList, navigation) => {
      const onContinue = await showStep({ bindings: {} });
      act(() => emitShellEvent("recording-error", error));
      expect(screen.getByRole("alert").textContent).toBe(error);
      expect(screen.queryByRole("button", { name: "Waiting for your dictation..." })).toBeNull();
      expect(!!screen.queryByRole("button", { name: "Open the model list" })).toBe(modelList);
      fireEvent.click(screen.getByRole("button", { name: "Troubleshoot" }));
      await pause();
      expect(onContinue).toHaveBeenCalledTimes(1);
      expect(navigations).toEqual(navigation ? [navigation] : []);
      expect(core.calls.some((c) => c.cmd === "show_detail_view")).toBe(modelList);
    });

    // On sway the app's own keys do nothing: the step says what to bind there, troubleshooting
    // opens the shortcuts, and a dictation through the desktop's binding finishes it.
    it("where the desktop keeps the shortcuts, gives its binding and finishes with a dictation made through it", async () => {
      const onContinue = await showStep({ bindings: { transcribe: binding("ctrl+alt+space") } }, null, {
        get_desktop_routes: ok({ session: "wayland", compositor: "sway", shortcuts: "desktop-shortcuts" }),
      });
      expect(screen.queryByTestId("shortcut-transcribe")).toBeNull();
      expect(screen.getByTestId("desktop-binding-advice").textContent).toContain(
        "bindsym --release Ctrl+Alt+space exec wim_dax --stop-transcription",
      );
      fireEvent.click(screen.getByRole("button", { name: "Troubleshoot" }));
      await pause();
      expect(navigations).toEqual([{ view: "settings", section: "shortcuts" }]);
      core.table.get_latest_history_entry = ok({
        pasted_text: "I am testing Wim Dax.",
        post_processed_text: null,
        transcription_text: "I am testing Wim Dax.",
      });
      act(() => emitShellEvent("history-updated"));
      await pause();
      fireEvent.click(screen.getByRole("button", { name: "Finish setup" }));
      expect(onContinue).toHaveBeenCalledTimes(2);
    });

    // weston binds no key to a command and lets no text reach another application: the step
    // gives the terminal's toggle and says the text is kept in the history.
    it("on weston gives the toggle to run and says where the text goes", async () => {
      await showStep({ bindings: { transcribe: binding("ctrl+alt+space") } }, null, {
        get_desktop_routes: ok({
          session: "wayland",
          compositor: "weston",
          clipboard: "process-only",
          keys: "none",
          shortcuts: "desktop-shortcuts",
        }),
      });
      expect(
        screen.getByText("Start a dictation with the command below, speak, and run it again to stop."),
      ).toBeTruthy();
      expect(screen.getByTestId("desktop-binding-advice").querySelector("code")?.textContent).toBe(
        "wim_dax --toggle-transcription",
      );
      expect(screen.getByTestId("delivery-note").textContent).toBe(
        "This desktop lets Wim Dax neither type nor share the clipboard with other applications: each dictation is kept in the history; copy it from there.",
      );
      expect(document.body.textContent).not.toContain("click into any text field");
    });

    it("waits for a dictation and succeeds on the latest entry's first non-blank text", async () => {
      const onContinue = await showStep({ bindings: {} });
      const finish = screen.getByRole("button", { name: "Waiting for your dictation..." }) as HTMLButtonElement;
      expect(finish.disabled).toBe(true);
      act(() =>
        emitShellEvent(
          "recording-error",
          "Transcription failed: Model failed to load.. Your recording was saved to Recent History.",
        ),
      );
      core.table.get_latest_history_entry = ok({
        pasted_text: "  ",
        post_processed_text: " I am testing Wim Dax. ",
        transcription_text: "i am testing",
      });
      act(() => emitShellEvent("history-updated"));
      await pause();
      expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe("I am testing Wim Dax.");
      expect(screen.queryByRole("button", { name: "Troubleshoot" })).toBeNull();
      expect(screen.queryByRole("alert")).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Finish setup" }));
      expect(onContinue).toHaveBeenCalledTimes(1);
    });
  });
});
