import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { OcrModelDescriptor } from "../bindings/types";
import { flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { emitShellEvent } from "../testing/fakeBridge";
import english from "../locales/en/translation.json";
import { modelStore } from "../stores/useModelStore";
import { MODEL_HUB_SCOPE_KEY, MODEL_HUB_TAB_KEY } from "../utils/modelHub";
import { DetailPage } from "./DetailPage";
import { initialSection } from "./detailSections";
import { HubOcrTab } from "./HubOcrTab";
import { ModelHub } from "./ModelHub";

const catalogueAnswers = {
  get_ocr_model_catalog: ok({ install_root: "/x", models: [] }),
  get_active_ocr_downloads: ok([]),
  get_refine_model_catalog: ok({ providers: [], models: [] }),
  get_active_refine_installs: ok([]),
  list_write_rules: ok([]),
  list_installed_apps: ok([]),
  get_available_models: ok([]),
};

describe("DetailPage", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.history.replaceState(null, "", "/src/detail/index.html");
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    ["the query", "?section=phrase-keys", "#model-hub", "phrase-keys"],
    ["the fragment, trimmed", "", "# write-profiles ", "write-profiles"],
    ["Home without either", "", "", "history"],
  ])("starts on %s", (_, search, hash, wanted) => {
    expect(initialSection({ search, hash })).toBe(wanted);
  });

  const shown = () => document.querySelector<HTMLElement>("[data-section]")?.dataset.section;

  it("follows the shell's target section, ignores unknown navigation and writes the section into the URL", async () => {
    await mountWith({ snippets: [] }, <DetailPage />, {
      ...catalogueAnswers,
      get_detail_target_section: ok("phrase-keys"),
    });
    await flush();
    expect(shown()).toBe("phrase-keys");
    expect(await screen.findByText("No phrase keys yet.", {}, { timeout: 5000 })).toBeTruthy();
    emitShellEvent("detail-navigate", "settings-general");
    await flush();
    expect(shown()).toBe("phrase-keys");
    emitShellEvent("detail-navigate", "write-profiles");
    await flush();
    expect(shown()).toBe("write-profiles");
    expect(window.location.search).toBe("?section=write-profiles");
    emitShellEvent("detail-navigate", "model-hub");
    await flush();
    expect(await screen.findByRole("searchbox", { name: "Search models" }, { timeout: 5000 })).toBeTruthy();
    expect(document.getElementById("model-hub-search-slot")?.querySelector("input")).toBeTruthy();
  });

  it.each([
    ["corrections", "Add names, jargon, and preferred spellings so dictation uses the words that matter to you."],
    [
      "learned-corrections",
      "Add names, jargon, and preferred spellings so dictation uses the words that matter to you.",
    ],
    ["file-transcription", "Drop audio or video to transcribe, clean noise, or both."],
  ])("shows the %s section under its title", async (section, text) => {
    window.history.replaceState(null, "", `/src/detail/index.html?section=${section}`);
    await mountWith({}, <DetailPage />, {
      ...catalogueAnswers,
      get_detail_target_section: ok(null),
      get_corrections: ok([]),
      get_speech_analysis_catalog: ok({ models: [], selection: {} }),
    });
    expect(await screen.findByText(text, {}, { timeout: 5000 })).toBeTruthy();
    expect(shown()).toBe(section);
    expect(document.querySelector(".detail-page__title")?.textContent).toBe(
      section === "file-transcription" ? "File Transcription" : english.appSections.nav.dictate.corrections,
    );
  });

  it.each([
    ["llm-models", "llm-models-section-actions"],
    ["stt-models", "stt-models-section-actions"],
  ])("puts the %s toolbar into the header slot %s", async (section, slot) => {
    window.history.replaceState(null, "", `/src/detail/index.html?section=${section}`);
    const speech = {
      id: "whisper-small",
      name: "Whisper Small",
      description: "",
      supported_languages: ["en"],
      is_downloaded: true,
      is_custom: false,
      is_recommended: false,
      size_mb: 100,
    };
    await mountWith({}, <DetailPage />, {
      ...catalogueAnswers,
      get_available_models: ok([speech]),
      get_detail_target_section: ok(null),
      get_model_platform_overview_json: ok("{}"),
    });
    await act(() => modelStore().initialize());
    const header = document.querySelector<HTMLElement>(".detail-page__header")!;
    await vi.waitFor(
      () =>
        expect(within(document.getElementById(slot)!).getByRole("combobox", { name: /^Sort models:/ })).toBeTruthy(),
      { timeout: 5000 },
    );
    expect(header.contains(document.getElementById(slot))).toBe(true);
    expect(
      document.querySelector(".detail-page__content")!.querySelectorAll("[aria-label^='Sort models:']"),
    ).toHaveLength(0);
    // The refine models keep their benchmark beside the list here, shown once their catalogue
    // has come; the hub's tab does not.
    if (section === "llm-models") {
      expect(await screen.findAllByRole("complementary", { name: "LLM test results" }, { timeout: 5000 })).toHaveLength(
        1,
      );
    } else {
      expect(screen.queryAllByRole("complementary", { name: "LLM test results" })).toHaveLength(0);
    }
  });

  it("a target outside the table is ignored and an unknown initial section is named", async () => {
    window.history.replaceState(null, "", "/src/detail/index.html?section=x");
    await mountWith({}, <DetailPage />, { get_detail_target_section: ok("nowhere") });
    expect(screen.getByText("Unknown section: x")).toBeTruthy();
  });
});

describe("ModelHub", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
    localStorage.clear();
  });

  const tabs = () => screen.queryAllByRole("tab").map((tab) => [tab.textContent, tab.getAttribute("aria-selected")]);
  const visiblePanels = () =>
    [...document.querySelectorAll<HTMLElement>("[role=tabpanel]")].filter((p) => !p.hidden).map((p) => p.id);

  it("ocr with scope all shows the full bar with Screen OCR selected", async () => {
    localStorage.setItem(MODEL_HUB_TAB_KEY, "ocr");
    localStorage.setItem(MODEL_HUB_SCOPE_KEY, "all");
    await mountWith({}, <ModelHub />, catalogueAnswers);
    expect(tabs()).toHaveLength(7);
    expect(tabs().find(([, selected]) => selected === "true")?.[0]).toBe("Screen OCR");
    expect(visiblePanels()).toEqual(["model-hub-panel-ocr"]);
  });

  it("one selection indicator sits in the selected pill and moves with the choice", async () => {
    localStorage.setItem(MODEL_HUB_TAB_KEY, "ocr");
    await mountWith({}, <ModelHub />, { ...catalogueAnswers, get_model_platform_overview_json: ok("{}") });
    const holder = () =>
      [...document.querySelectorAll("[data-hub-tab-indicator]")].map((mark) => mark.closest("[role=tab]")?.id);
    expect(holder()).toEqual(["model-hub-tab-ocr"]);
    fireEvent.click(screen.getByRole("tab", { name: "Refine (LLM)" }));
    await flush();
    expect(holder()).toEqual(["model-hub-tab-llm"]);
    expect(screen.getByRole("tab", { name: "Refine (LLM)" }).getAttribute("aria-selected")).toBe("true");
  });

  it("scope audio_cleanup shows one panel and no bar", async () => {
    localStorage.setItem(MODEL_HUB_TAB_KEY, "ocr");
    localStorage.setItem(MODEL_HUB_SCOPE_KEY, "audio_cleanup");
    await mountWith({}, <ModelHub />, catalogueAnswers);
    expect(tabs()).toEqual([]);
    expect([...document.querySelectorAll("[role=tabpanel]")].map((p) => p.id)).toEqual([
      "model-hub-panel-audio_cleanup",
    ]);
  });

  it("unreadable storage gives scope all and tab stt", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    await mountWith({}, <ModelHub />, { ...catalogueAnswers, get_model_platform_overview_json: ok("{}") });
    expect(tabs()).toHaveLength(7);
    expect(visiblePanels()).toEqual(["model-hub-panel-stt"]);
  });

  it("the analysis tab names its group in its pill once scrolled behind the bar, and leaving clears it", async () => {
    localStorage.setItem(MODEL_HUB_TAB_KEY, "analysis");
    await mountWith({}, <ModelHub />, {
      ...catalogueAnswers,
      get_speech_analysis_catalog: ok({
        models: [],
        selection: { asr_model_id: "", diarization_model_id: "", emotion_model_id: "" },
      }),
      get_active_speech_analysis_downloads: ok([]),
    });
    await screen.findByTestId("hub-analysis");
    // Layout is empty here, so the switcher's bottom edge meets the bar's: scrolled behind it.
    const named = await screen.findByRole("tab", { name: "File ASR" }, { timeout: 5000 });
    expect(named.getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("tab", { name: "Screen OCR" }));
    expect(await screen.findByRole("tab", { name: "Speech Analysis" }, { timeout: 5000 })).toBeTruthy();
  });

  it("follows the main window's storage writes and keeps each tab's filter and the shared search", async () => {
    localStorage.setItem(MODEL_HUB_TAB_KEY, "ocr");
    await mountWith({}, <ModelHub />, catalogueAnswers);
    const ocrPanel = () => document.getElementById("model-hub-panel-ocr")!;
    await screen.findByTestId("hub-ocr");
    fireEvent.change(within(ocrPanel()).getAllByRole("combobox")[0], { target: { value: "tesseract" } });
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "qwen" } });
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: MODEL_HUB_TAB_KEY, newValue: "llm" }));
    });
    await flush();
    expect(visiblePanels()).toEqual(["model-hub-panel-llm"]);
    fireEvent.click(screen.getByRole("tab", { name: "Screen OCR" }));
    await flush();
    expect((within(ocrPanel()).getAllByRole("combobox")[0] as HTMLSelectElement).value).toBe("tesseract");
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("qwen");
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: MODEL_HUB_SCOPE_KEY, newValue: "nonsense" }));
      window.dispatchEvent(new StorageEvent("storage", { key: MODEL_HUB_TAB_KEY, newValue: "" }));
    });
    expect(tabs()).toHaveLength(7);
  });
});

const ocrModel = (extra: Partial<OcrModelDescriptor>): OcrModelDescriptor => ({
  id: "tess-deu",
  title: "Tesseract German",
  vendor: "Tesseract",
  description: "German pack",
  source_kind: "hugging_face" as never,
  backend: "tessdata_pack" as never,
  size_hint_label: "15 MB",
  languages_label: "German",
  installed: false,
  storage_location: null,
  install_path: null,
  selected: false,
  runnable: false,
  hf_repo_id: "org/tess",
  license_label: "Apache-2.0",
  upstream_url: "",
  hf_repo_url: "https://huggingface.co/org/tess",
  ...extra,
});

describe("HubOcrTab", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const mount = (models: OcrModelDescriptor[], settings = {}, table = {}, filter = "all") =>
    mountWith(
      settings,
      <HubOcrTab filters={{ providerFilter: filter, languageFilter: "all" }} searchQuery="" hubFilterLabels />,
      {
        get_ocr_model_catalog: ok({ install_root: "/x", models }),
        get_active_ocr_downloads: ok([]),
        ...table,
      },
    );

  it.each([
    ["system", true, false],
    ["tesseract", false, true],
    ["all", true, true],
  ])("filter %s: system card %s, Tesseract model %s", async (filter, system, tess) => {
    await mount([ocrModel({})], {}, {}, filter);
    expect(screen.queryAllByText("Tesseract (system)").length > 0).toBe(system);
    expect(screen.queryAllByText("Tesseract German").length > 0).toBe(tess);
  });

  it("reads Linux as Tesseract (system)", async () => {
    await mount([]);
    expect(screen.getByText("Tesseract (system)")).toBeTruthy();
  });

  it("Tesseract only with a neural model active clears the selection first, then writes backup_only", async () => {
    const { core } = await mount(
      [ocrModel({ id: "paddle", backend: "paddle_det_rec" as never, installed: true, runnable: true })],
      { screen_context_ocr_neural_model_id: "paddle" },
      {
        set_ocr_model_selection: ok(null),
        change_screen_context_ocr_engine_setting: ok(null),
      },
    );
    fireEvent.click(screen.getByRole("button", { name: "Tesseract only" }));
    await flush();
    await flush();
    const order = core.calls.filter(
      (c) => c.cmd === "set_ocr_model_selection" || c.cmd === "change_screen_context_ocr_engine_setting",
    );
    expect(order).toEqual([
      { cmd: "set_ocr_model_selection", args: { neuralModelId: null } },
      { cmd: "change_screen_context_ocr_engine_setting", args: { engine: "backup_only" } },
    ]);
  });

  it("qwen2.5-vl-3b asks for the licence first and cancelling starts nothing", async () => {
    const { calls } = await mount(
      [ocrModel({ id: "qwen2.5-vl-3b", title: "Qwen VL", backend: "transformers_vl" as never })],
      {},
      { download_ocr_model: ok(null) },
    );
    fireEvent.click(screen.getByRole("button", { name: /Download Qwen VL from Hugging Face/ }));
    expect(screen.getByRole("dialog").textContent).toContain("Qwen Research License");
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" }));
    await flush();
    expect(calls("download_ocr_model")).toEqual([]);
  });

  it.each([
    ["the chooser answers", ok("/models/tess")],
    ["the chooser fails", refused("no portal")],
  ])("the dialog flag is set and cleared around the folder chooser when %s", async (_, chooser) => {
    const { core } = await mount(
      [ocrModel({})],
      {},
      {
        set_model_hub_native_dialog_active: ok(null),
        "plugin:dialog|open": chooser,
        import_ocr_model_from_disk: ok(null),
      },
    );
    fireEvent.click(screen.getByRole("button", { name: "Import from folder" }));
    await flush();
    await flush();
    const flags = core.calls.filter((c) => c.cmd === "set_model_hub_native_dialog_active").map((c) => c.args.active);
    expect(flags).toEqual([true, false]);
  });

  it("a complete progress reloads the catalogue and an external model offers no remove", async () => {
    const { calls } = await mount([
      ocrModel({ installed: true, runnable: true, storage_location: "external" as never }),
    ]);
    const loads = calls("get_ocr_model_catalog").length;
    emitShellEvent("ocr-download-progress", {
      catalog_id: "tess-deu",
      stage: "complete",
      percentage: 100,
      file: null,
      error: null,
    });
    await flush();
    expect(calls("get_ocr_model_catalog").length).toBe(loads + 1);
    expect(screen.queryByRole("button", { name: "Remove Tesseract German" })).toBeNull();
  });
});
