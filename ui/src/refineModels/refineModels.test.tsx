import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { RefineModelCatalog, RefineModelDescriptor, RefineProviderStatus } from "../bindings/types";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { emitShellEvent } from "../testing/fakeBridge";
import { findRefineBenchmark } from "./refineBenchmark";
import { fromOllamaPull, nextSpeed, sizeText } from "./refineModelText";
import { RefineModelsSection } from "./RefineModelsSection";

const model = (extra: Partial<RefineModelDescriptor>): RefineModelDescriptor => ({
  id: "m",
  title: "Model",
  description: "",
  source_kind: "hugging_face" as never,
  source_label: "Hugging Face",
  runtime_provider_id: "wim_dax_local",
  runtime_model_id: "m",
  runtime_label: "Wim Dax Local",
  installed: false,
  active: false,
  runnable: false,
  downloadable: true,
  requires_api_key: false,
  source_repo_id: null,
  source_file_name: null,
  source_url: null,
  note: null,
  ...extra,
});
const provider = (id: string, extra: Partial<RefineProviderStatus> = {}): RefineProviderStatus => ({
  id,
  label: id,
  available: true,
  local_only: true,
  installed: true,
  running: true,
  detail: "",
  ...extra,
});

describe("RefineModels", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    ["qwen3.5:4b:latest", 1],
    [" qwen3.5-2b-q4km ", 2],
    ["phi4-mini:latest", 8],
    ["qwen3.5:4b-extra", undefined],
  ])("the benchmark row of %j", (id, rank) => {
    expect(findRefineBenchmark(id)?.rank).toBe(rank);
  });

  it.each([
    ["7b q6_k estimate", { title: "Mistral 7B", runtime_model_id: "mistral-7b-q6_k" }, "~5.7 GB"],
    ["500m q4 estimate", { title: "Tiny", runtime_model_id: "tiny-500m-q4_k_m" }, "~0.4 GB"],
    [
      "the size table before anything",
      { runtime_model_id: "llama-3.2-3b-instruct-q4_k_m", description: "~9 GB" },
      "~2.0 GB",
    ],
    ["a written size", { title: "X", runtime_model_id: "x", description: "~2.0gb quantised" }, "~2.0 GB"],
    ["phi-4-mini without a count", { title: "Phi", runtime_model_id: "phi-4-mini-q8_0" }, "~4.2 GB"],
    [
      "Apple",
      {
        title: "Apple",
        runtime_model_id: "system",
        runtime_provider_id: "apple_intelligence",
        source_kind: "managed_provider" as never,
      },
      "Internal",
    ],
    [
      "LM Studio",
      { title: "LM", runtime_model_id: "any", runtime_provider_id: "lmstudio", source_kind: "lm_studio" as never },
      "External storage",
    ],
    ["nothing to go on", { title: "Mystery", runtime_model_id: "mystery" }, "Size unknown"],
  ])("size: %s", (_, extra, wanted) => {
    expect(sizeText(model(extra))).toBe(wanted);
  });

  it("speed samples need more than 0.1 s between them and give MB/s", () => {
    const first = nextSpeed(undefined, 0, 1000);
    expect(first.mbps).toBeNull();
    expect(nextSpeed(first, 5_000_000, 1050)).toBe(first);
    expect(nextSpeed(first, 2_097_152, 2000).mbps).toBe(2);
  });

  it.each([
    ["success", "complete"],
    ["cancelled", "cancelled"],
    ["starting", "downloading"],
    ["pulling manifest", "downloading"],
    ["verifying", "importing"],
  ])("an Ollama status %j is the stage %j", (status, stage) => {
    expect(fromOllamaPull({ model: "x", status, completed: 1, total: 2, percent: 50 })).toEqual({
      model_id: "x",
      stage,
      downloaded: 1,
      total: 2,
      percentage: 50,
    });
  });

  const catalog = (models: RefineModelDescriptor[], providers: RefineProviderStatus[]): RefineModelCatalog => ({
    models,
    providers,
  });
  const mount = (c: RefineModelCatalog, table = {}) =>
    mountWith({}, <RefineModelsSection showEvaluationPanel={false} />, {
      get_refine_model_catalog: ok(c),
      get_active_refine_installs: ok([]),
      ...table,
    });

  it("an Ollama model with Ollama missing installs it first and shows the stage before the download", async () => {
    const ollamaModel = model({
      id: "llama",
      title: "Llama",
      runtime_provider_id: "ollama",
      runtime_model_id: "llama3.2",
      source_kind: "ollama" as never,
      source_label: "Ollama",
    });
    const installing = deferred();
    const { calls } = await mount(catalog([ollamaModel], [provider("ollama", { installed: false, running: false })]), {
      install_ollama: installing.row,
      install_refine_model: ok(null),
    });
    fireEvent.click(screen.getByRole("button", { name: /Install Ollama/ }));
    await flush();
    expect(screen.getByText("Installing Ollama...")).toBeTruthy();
    expect(calls("install_refine_model")).toEqual([]);
    installing.release(ok(null));
    await flush();
    await flush();
    expect(calls("install_refine_model")).toEqual([
      { providerId: "ollama", modelId: "llama3.2", sourceRepoId: null, sourceFileName: null },
    ]);
  });

  it.each([
    ["a cancel", "Download Cancelled by user", false],
    ["any other failure", "No verified llama.cpp runtime is configured for this system.", true],
  ])("an install failing with %s", async (_, error, shown) => {
    await mount(catalog([model({ title: "Local Qwen" })], [provider("wim_dax_local", { installed: false })]), {
      install_refine_model: refused(error),
    });
    fireEvent.click(screen.getByRole("button", { name: /Set Up & Use/ }));
    await flush();
    await flush();
    expect(screen.queryAllByText(error).length > 0).toBe(shown);
  });

  const card = (title: string) => screen.getByText(title, { selector: ".catalog-card__title" }).closest("article")!;
  const chipsOf = (title: string) =>
    [...card(title).querySelectorAll(".catalog-card__chips li")].map((chip) => chip.textContent);
  const badgesOf = (title: string) =>
    [...card(title).querySelectorAll(".card-badge")].map((badge) => badge.textContent);

  it("a managed provider on this machine is tagged Local, one elsewhere Cloud", async () => {
    const managed = (id: string, title: string, base: string) =>
      model({
        id: `provider:${id}`,
        title,
        runtime_provider_id: id,
        runtime_model_id: title,
        source_kind: "managed_provider" as never,
        source_label: base,
        installed: true,
        runnable: true,
        downloadable: false,
      });
    await mount(
      catalog(
        [
          managed("custom", "loopback-model", "http://127.0.0.1:8080/v1"),
          managed("openai", "gpt-4.1-mini", "https://api.openai.com/v1"),
        ],
        [provider("custom", { local_only: true }), provider("openai", { local_only: false })],
      ),
    );
    expect(chipsOf("loopback-model")).toContain("Local");
    expect(chipsOf("loopback-model")).not.toContain("Cloud");
    expect(chipsOf("gpt-4.1-mini")).toContain("Cloud");
    expect(chipsOf("gpt-4.1-mini")).not.toContain("Local");
  });

  it("a listed model that cannot run is not marked Ready beside its Unavailable button", async () => {
    const cloud = model({
      id: "provider:groq",
      title: "Groq Cloud",
      runtime_provider_id: "groq",
      runtime_model_id: "Groq Cloud",
      source_kind: "managed_provider" as never,
      source_label: "https://api.groq.com/openai/v1",
      installed: true,
      runnable: false,
      downloadable: false,
    });
    await mount(catalog([cloud], [provider("groq", { available: false })]));
    expect(badgesOf("Groq Cloud")).not.toContain("Ready");
    expect(card("Groq Cloud").querySelector("button[disabled]")?.textContent).toBe("Unavailable");
  });

  it("lists no Apple Intelligence outside macOS", async () => {
    const apple = model({
      id: "provider:apple_intelligence",
      title: "Apple Intelligence",
      runtime_provider_id: "apple_intelligence",
      runtime_model_id: "Apple Intelligence",
    });
    await mount(
      catalog([apple, model({})], [provider("apple_intelligence"), provider("ollama"), provider("wim_dax_local")]),
    );
    expect(document.body.textContent).not.toContain("Apple");
  });

  it("one provider hides the provider filter, two show it", async () => {
    await mount(catalog([model({})], [provider("wim_dax_local")]));
    expect(screen.queryByTitle(/^Provider:/)).toBeNull();
    unmountAll();
    await mount(catalog([model({})], [provider("wim_dax_local"), provider("ollama")]));
    expect(screen.getByTitle(/^Provider:/)).toBeTruthy();
  });

  it("progress events show the download and the end clears it", async () => {
    await mount(catalog([model({ title: "Local Qwen" })], [provider("wim_dax_local")]));
    emitShellEvent("refine-download-progress", {
      model_id: "m",
      stage: "downloading",
      downloaded: 524288,
      total: 1048576,
      percentage: 50,
    });
    await flush();
    expect(screen.getByText("512 KB / 1.0 MB")).toBeTruthy();
    emitShellEvent("refine-download-progress", {
      model_id: "m",
      stage: "complete",
      downloaded: 0,
      total: 0,
      percentage: 100,
    });
    await flush();
    expect(screen.queryByText("Downloading model files...")).toBeNull();
  });

  it("a GGUF file announced by the program is listed without leaving the page", async () => {
    const { core } = await mount(catalog([], [provider("wim_dax_local")]));
    expect(screen.queryByText("Tidy Words")).toBeNull();
    core.table.get_refine_model_catalog = ok(
      catalog(
        [
          model({
            id: "wim-dax-local:gguf:tidy-words.gguf",
            title: "Tidy Words",
            installed: true,
            downloadable: false,
          }),
        ],
        [provider("wim_dax_local")],
      ),
    );
    emitShellEvent("refine-models-changed");
    expect(await screen.findByText("Tidy Words")).toBeTruthy();
  });
});
