import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { Toaster } from "sonner";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelInfo } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { modelStore } from "../stores/useModelStore";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { DictateModelsSection } from "./DictateModelsSection";
import { cardStatus, passesFilter, providerLabel, type PlatformOverview } from "./speechModelRules";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function model(id: string, fields: Partial<ModelInfo> = {}): ModelInfo {
  return {
    id,
    name: id,
    description: "",
    supported_languages: ["en"],
    is_downloaded: false,
    is_custom: false,
    is_recommended: false,
    size_mb: 100,
    ...fields,
  } as ModelInfo;
}

const overview = (providers: string[]): PlatformOverview => ({
  providers: providers.map((id) => ({ id, label: id.toUpperCase() })),
  models: [
    { id: "whisper-small", provider_id: "openai" },
    { id: "parakeet", provider_id: "nvidia", runtime: { label: "ONNX Runtime" } },
    { id: "moonshine", provider_id: "useful" },
  ],
});

const MODELS = [
  model("whisper-small", { name: "Whisper Small", is_downloaded: true }),
  model("parakeet", { name: "Parakeet", description: "Fast English model", supported_languages: ["en", "de"] }),
  model("moonshine", { name: "Moonshine", description: "Tiny, not like whisper at all" }),
];

describe("SpeechModelList", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({
      get_model_platform_overview_json: ok(JSON.stringify({ stt: overview(["openai", "nvidia", "useful"]) })),
    });
    installWebkitBridge(core);
    const store = modelStore();
    store.setModels(MODELS);
    store.setCurrentModel("whisper-small");
    store.setLoading(false);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("rules", () => {
    const state = { downloading: new Set(["b"]), extracting: new Set(["c"]), currentModel: "a" };
    it.each([
      ["c", true, "extracting"],
      ["b", false, "downloading"],
      ["s", true, "switching"],
      ["a", true, "active"],
      ["d", true, "available"],
      ["e", false, "downloadable"],
    ])("model %s (downloaded %s) is %s", (id, downloaded, status) =>
      expect(cardStatus(model(id, { is_downloaded: downloaded }), state, "s")).toBe(status),
    );

    it.each([
      ["whisper", ["whisper-small", "moonshine"]],
      ["  NVIDIA ", ["parakeet"]],
      ["", ["whisper-small", "parakeet", "moonshine"]],
    ])("search %j passes %j", (search, ids) => {
      const passing = MODELS.filter((m) => passesFilter(m, { language: "all", provider: "all", search }, overview([])));
      expect(passing.map((m) => m.id)).toEqual(ids);
    });

    it("filters by language and provider together", () => {
      const filter = { language: "de", provider: "nvidia", search: "" };
      expect(MODELS.filter((m) => passesFilter(m, filter, overview([]))).map((m) => m.id)).toEqual(["parakeet"]);
    });

    it("names the maker instead of a runtime provider", () => {
      const runtime: PlatformOverview = {
        providers: [{ id: "onnx", label: "ONNX Runtime" }],
        models: [{ id: "w", provider_id: "onnx" }],
      };
      expect(providerLabel(model("w", { name: "Whisper Base" }), runtime).label).not.toBe("ONNX Runtime");
      const plain: PlatformOverview = {
        providers: [{ id: "onnx", label: "ONNX Runtime" }],
        models: [{ id: "x", provider_id: "onnx" }],
      };
      expect(providerLabel(model("x", { name: "Mystery" }), plain).label).toBe("ONNX Runtime");
    });
  });

  describe("section", () => {
    it("lists a downloading model among the downloaded ones", async () => {
      core.table.download_model = () => new Promise(() => {}) as never;
      render(<DictateModelsSection />);
      await pause();
      void modelStore().downloadModel("parakeet");
      await pause();
      const downloaded = screen.getByTestId("downloaded-models");
      expect(within(downloaded).getByText("Parakeet")).toBeTruthy();
      expect(within(screen.getByTestId("available-models")).queryByText("Parakeet")).toBeNull();
    });

    it("lists only what the hub's search finds", async () => {
      render(<DictateModelsSection hubSearchText="whisper" />);
      await pause();
      expect(within(screen.getByTestId("available-models")).getByText("Moonshine")).toBeTruthy();
      expect(within(screen.getByTestId("available-models")).queryByText("Parakeet")).toBeNull();
    });

    it("returns a provider filter to all when the catalogue drops that provider", async () => {
      render(<DictateModelsSection />);
      await pause();
      const providerSelect = screen.getByRole("combobox", { name: /provider/i }) as HTMLSelectElement;
      fireEvent.change(providerSelect, { target: { value: "nvidia" } });
      expect(within(screen.getByTestId("available-models")).queryByText("Moonshine")).toBeNull();
      core.table.get_model_platform_overview_json = ok(JSON.stringify({ stt: overview(["openai", "useful"]) }));
      act(() => modelStore().setModels([...MODELS]));
      await pause();
      await pause();
      expect((screen.getByRole("combobox", { name: /provider/i }) as HTMLSelectElement).value).toBe("all");
      expect(within(screen.getByTestId("available-models")).getByText("Moonshine")).toBeTruthy();
    });

    it("offers a visible Use on a ready model that is not in use, and uses it", async () => {
      core.table.set_active_model = ok();
      act(() =>
        modelStore().setModels([
          ...MODELS,
          model("my-voice", { name: "My Voice", is_downloaded: true, is_custom: true }),
        ]),
      );
      render(<DictateModelsSection />);
      await pause();
      const card = (name: string) =>
        screen.getByText(name, { selector: ".catalog-card__title" }).closest("article") as HTMLElement;
      expect(within(card("Whisper Small")).queryByRole("button", { name: /^Use / })).toBeNull();
      expect(within(card("Moonshine")).queryByRole("button", { name: /^Use / })).toBeNull();
      const use = within(card("My Voice")).getByRole("button", { name: "Use My Voice" });
      expect(use.textContent).toBe("Use");
      fireEvent.click(use);
      await pause();
      expect(core.calls.filter((c) => c.cmd === "set_active_model").map((c) => c.args)).toEqual([
        { modelId: "my-voice" },
      ]);
    });

    it("keeps a failed download's sentence on its card, under no tooltip, until the next attempt", async () => {
      const refusal =
        "The server refused the download (HTTP 403 Forbidden). You can also place a model file in /home/u/models/stt/ yourself.";
      core.table.download_model = { status: "error", error: refusal };
      render(<DictateModelsSection />);
      await pause();
      const card = () =>
        screen.getByText("Moonshine", { selector: ".catalog-card__title" }).closest("article") as HTMLElement;
      const button = () => within(card()).getByRole("button", { name: /download/i });
      expect(button().getAttribute("title")).toBeNull();
      fireEvent.click(button());
      await vi.waitFor(() => expect(within(card()).getByRole("alert").textContent).toBe(refusal));

      let answer: (value: Answer) => void = () => {};
      core.table.download_model = () => new Promise<Answer>((resolve) => (answer = resolve)) as never;
      fireEvent.click(button());
      await pause();
      expect(screen.queryByText(refusal)).toBeNull();
      await act(async () => answer(ok()));
    });

    it("says so when no model passes", async () => {
      render(<DictateModelsSection hubSearchText="nothing like this" />);
      await pause();
      expect(screen.getByText("No models match this filter.")).toBeTruthy();
    });
  });

  describe("models that cannot run here", () => {
    const MLX_REASON = "MLX models run only on Apple silicon; this computer cannot run them.";
    const PARAKEET_REFUSAL =
      "Parakeet V3 cannot be downloaded: its files come from a server this build does not know. Set WIM_DAX_STT_MODELS_BASE_URL to a mirror to enable it.";
    const catalogue = [
      model("apple-speech-analyzer", { name: "Apple Speech", is_downloaded: true, size_mb: 0 }),
      model("mlx-turbo", { name: "Distil-Whisper Large V3 (MLX)", is_recommended: true }),
      model("parakeet-v3", { name: "Parakeet V3" }),
      model("mlx-old", { name: "Another MLX Model", is_downloaded: true }),
      model("base", { name: "Whisper Base", is_recommended: true }),
    ];
    const unavailable = (id: string) => ({
      id,
      provider_id: "mlx",
      runnable: false,
      readiness_status: "unavailable",
      readiness_issues: [MLX_REASON],
    });
    const stt = {
      providers: [{ id: "mlx", label: "MLX" }],
      models: [
        { id: "apple-speech-analyzer", runnable: true, readiness_status: "ready", readiness_issues: [] },
        unavailable("mlx-turbo"),
        unavailable("mlx-old"),
        {
          id: "parakeet-v3",
          runnable: false,
          readiness_status: "missing",
          readiness_issues: ["Parakeet V3 is listed in Wim Dax but not downloaded yet."],
        },
      ],
    };
    const open = async (sort?: string) => {
      core.table.get_model_platform_overview_json = ok(JSON.stringify({ stt }));
      act(() => {
        modelStore().setModels(catalogue);
        modelStore().setCurrentModel("apple-speech-analyzer");
      });
      render(
        <>
          <Toaster />
          <DictateModelsSection
            externalFilters={
              sort
                ? { language: "all", provider: "all", sort, setLanguage() {}, setProvider() {}, setSort() {} }
                : undefined
            }
          />
        </>,
      );
      await pause();
    };
    const names = (testId: string) =>
      [...screen.getByTestId(testId).querySelectorAll(".catalog-card__title")].map((title) => title.textContent);

    it.each(["best_match", "alphabetical", "test_score"])(
      "lists them after the runnable ones, sorted by %s",
      async (sort) => {
        await open(sort);
        expect(names("available-models").slice(-1)).toEqual(["Distil-Whisper Large V3 (MLX)"]);
        expect(names("available-models")).toHaveLength(3);
        expect(names("downloaded-models")).toEqual(["Built-in (Whisper Base)", "Another MLX Model"]);
      },
    );

    it("says why on the card and offers no download there", async () => {
      await open();
      const card = screen.getByText("Distil-Whisper Large V3 (MLX)").closest("article") as HTMLElement;
      expect(within(card).getByText(MLX_REASON)).toBeTruthy();
      expect(within(card).queryByRole("button", { name: /download/i })).toBeNull();
      const parakeet = screen.getByText("Parakeet V3").closest("article") as HTMLElement;
      expect(within(parakeet).getByRole("button", { name: /download/i })).toBeTruthy();
    });

    it("shows the download command's own sentence, or the general one when it has none", async () => {
      core.table.download_model = { status: "error", error: PARAKEET_REFUSAL };
      await open();
      const parakeet = () => screen.getByText("Parakeet V3").closest("article") as HTMLElement;
      fireEvent.click(within(parakeet()).getByRole("button", { name: /download/i }));
      expect(await screen.findByText(PARAKEET_REFUSAL)).toBeTruthy();

      core.table.download_model = () => {
        throw new Error("bridge closed");
      };
      fireEvent.click(within(parakeet()).getByRole("button", { name: /download/i }));
      expect(await screen.findByText("The download failed. Check your connection and try again.")).toBeTruthy();
    });
  });

  describe("evaluation panel", () => {
    const catalogue = [
      model("small", { name: "Whisper Small", is_downloaded: true }),
      model("parakeet-tdt-0.6b-v3", { name: "Parakeet TDT 0.6B v3" }),
      model("mlx-fun-asr-nano-2512-4bit", { name: "Fun-ASR Nano" }),
      model("sense-voice-int8", { name: "SenseVoice INT8" }),
      model("no-result", { name: "Unmeasured" }),
    ];
    const show = async (models: ModelInfo[], current: string) => {
      act(() => {
        modelStore().setModels(models);
        modelStore().setCurrentModel(current);
      });
      render(<DictateModelsSection showEvaluationPanel />);
      await pause();
      return screen.getByRole("complementary", { name: "STT test results" });
    };
    const figure = (panel: HTMLElement, name: string) =>
      within(panel).getAllByText(name)[0].nextElementSibling?.textContent;

    it("counts the tested results, finds the best WER and ranks by rank with the blocked last", async () => {
      const panel = await show(catalogue, "small");
      expect(figure(panel, "Tested")).toBe("3");
      expect(figure(panel, "Best WER")).toBe("3.0%");
      const active = within(panel).getByRole("article", { name: "Active model" });
      expect(within(active).getByText("#16")).toBeTruthy();
      expect(within(active).getByText("23/35")).toBeTruthy();
      expect(within(active).getByText("520 ms")).toBeTruthy();
      const ranking = within(screen.getByTestId("evaluation-ranking")).getAllByRole("article");
      expect(ranking.map((card) => card.getAttribute("aria-label"))).toEqual([
        "Parakeet TDT 0.6B v3",
        "SenseVoice INT8",
        "Whisper Small",
        "Fun-ASR Nano",
      ]);
      expect(within(ranking[3]).getByText("Blocked")).toBeTruthy();
      expect(within(ranking[0]).queryByText("p50")).toBeNull();
    });

    it("waits for results when no listed model has one", async () => {
      const panel = await show([model("no-result", { name: "Unmeasured" })], "no-result");
      expect(within(panel).getByText("Results will appear after the local benchmark finishes.")).toBeTruthy();
      expect(figure(panel, "Best WER")).toBe("n/a");
      expect(within(panel).queryByRole("article", { name: "Active model" })).toBeNull();
    });
  });
});
