import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings, PostProcessProvider, PostProcessResult } from "../../bindings/types";
import { settingsStore } from "../../stores/useSettings";
import { flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { AISetupSettingsSection } from "./AISetupSettingsSection";
import { providerState, readinessBanner } from "./providerState";
import { RefinementSetupPanel } from "./RefinementSetupPanel";

const provider = (id: string, base_url = "", label = id): PostProcessProvider => ({
  id,
  label,
  base_url,
  allow_base_url_edit: id === "custom",
  models_endpoint: null,
  supports_structured_output: false,
});
const openai = provider("openai", "https://api.openai.com/v1", "OpenAI");
const ollama = provider("ollama", "http://localhost:11434/v1", "Ollama");
const apple = provider("apple_intelligence", "", "Apple Intelligence");
const custom = provider("custom", "", "Custom");

const writes = {
  set_post_process_provider: ok(),
  fetch_post_process_models: ok([]),
  change_post_process_model_setting: ok(),
  change_post_process_api_key_setting: ok(),
  set_translation_provider: ok(),
  change_translation_model_ids_setting: ok(),
  check_apple_intelligence_available: ok(false),
};

const button = (name: RegExp | string) => screen.getByRole("button", { name });
const choose = async (dropdown: RegExp | string, option: string) => {
  fireEvent.click(button(dropdown));
  fireEvent.click(screen.getByRole("option", { name: option }));
  await flush();
};

describe("AiSetup", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const header = () => document.querySelector(".section-header")!;

  it.each([
    [
      "a localhost base URL reads Local with privacy off",
      { post_process_providers: [provider("lan", "http://localhost:8080/v1", "LAN")], post_process_provider_id: "lan" },
      "LAN",
      "Local",
    ],
    ["no provider reads a dash and Cloud", { post_process_providers: [openai] }, "—", "Cloud"],
    ["ollama is local", { post_process_providers: [ollama], post_process_provider_id: "ollama" }, "Ollama", "Local"],
    [
      "a custom server on 127.0.0.1 is local",
      {
        post_process_providers: [provider("custom", "http://127.0.0.1:8080/v1", "Custom")],
        post_process_provider_id: "custom",
      },
      "Custom",
      "Local",
    ],
    [
      "a server on ::1 is local",
      {
        post_process_providers: [provider("custom", "http://[::1]:8080/v1", "Custom")],
        post_process_provider_id: "custom",
      },
      "Custom",
      "Local",
    ],
    [
      "a host that only begins with localhost is cloud",
      {
        post_process_providers: [provider("custom", "https://localhost.example.com/v1", "Custom")],
        post_process_provider_id: "custom",
      },
      "Custom",
      "Cloud",
    ],
  ])("%s", async (_, settings, cleanup, route) => {
    await mountWith(settings as Partial<AppSettings>, <AISetupSettingsSection />, writes);
    expect(header().textContent).toContain(`Cleanup${cleanup}`);
    expect(header().textContent).toContain(`Route${route}`);
  });

  it.each([
    ["refinement on", true],
    ["refinement off", false],
  ])("a stored Apple provider that cannot run is explained once, with %s", async (_, enabled) => {
    await mountWith(
      {
        post_process_enabled: enabled,
        post_process_providers: [openai, ollama, apple],
        post_process_provider_id: "apple_intelligence",
        translation_provider_id: "apple_intelligence",
        post_process_prompts: [{ id: "p1", name: "Default", prompt: "Fix ${output}" }],
        post_process_selected_prompt_id: "p1",
      },
      <AISetupSettingsSection />,
      writes,
    );
    await flush();
    const notices = screen.getAllByText(/Apple Intelligence is not available on this system/);
    expect(notices).toHaveLength(1);
    expect(notices[0].textContent).toContain("Choose Ollama or Wim Dax Local to refine on this computer");
  });

  it("the refine model evaluation panel opens on request, with the refine models and no benchmark beside them", async () => {
    await mountWith({ post_process_providers: [openai] }, <AISetupSettingsSection />, {
      ...writes,
      get_refine_model_catalog: ok({ providers: [], models: [] }),
      get_active_refine_installs: ok([]),
    });
    const toggle = button("Refine model evaluation (advanced)");
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByTestId("refine-models")).toBeNull();
    fireEvent.click(toggle);
    await flush();
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByTestId("refine-models")).toBeTruthy();
    expect(screen.getByText("Search refine models")).toBeTruthy();
    expect(screen.queryByRole("complementary", { name: "LLM test results" })).toBeNull();
  });

  it("Apple as translation provider disables the model row, shows its notice and leaves the map", async () => {
    const { calls } = await mountWith(
      {
        post_process_providers: [openai, apple],
        translation_provider_id: "openai",
        translation_model_ids: { openai: "gpt-4o" },
      },
      <AISetupSettingsSection />,
      writes,
    );
    await choose(/^Translation provider/, "Apple Intelligence");
    expect(screen.getByText("Apple Intelligence does not need a separate model override here.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Save model" })).toBeNull();
    expect(calls("set_translation_provider")).toEqual([{ providerId: "apple_intelligence" }]);
    expect(calls("change_translation_model_ids_setting")).toEqual([]);
  });

  it("saving a blank model id stores an empty entry for that provider only", async () => {
    const { calls } = await mountWith(
      {
        post_process_providers: [openai, ollama],
        translation_provider_id: "openai",
        translation_model_ids: { openai: "gpt-4o", ollama: "llama3" },
      },
      <AISetupSettingsSection />,
      writes,
    );
    fireEvent.change(screen.getByLabelText("Type a custom translation model id"), { target: { value: "   " } });
    fireEvent.click(button("Save model"));
    await flush();
    expect(calls("change_translation_model_ids_setting")).toEqual([{ modelIds: { openai: "", ollama: "llama3" } }]);
  });
});

describe("RefinementPanel", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const base: Partial<AppSettings> = {
    post_process_enabled: true,
    post_process_cleanup_level: "medium",
    post_process_prompts: [{ id: "p1", name: "Default", prompt: "Fix ${output}" }],
    post_process_selected_prompt_id: "p1",
  };
  const panel = (settings: Partial<AppSettings>, table = {}) =>
    mountWith({ ...base, ...settings }, <RefinementSetupPanel />, { ...writes, ...table });

  it("local privacy offers only Ollama and Apple and shows a stored openai as the first offered", () => {
    const state = providerState(
      { local_privacy_mode: true, post_process_providers: [openai, ollama, apple], post_process_provider_id: "openai" },
      {},
    );
    expect(state.offered.map((p) => p.id)).toEqual(["ollama", "apple_intelligence"]);
    expect([state.selectedId, state.isLocal]).toEqual(["ollama", true]);
  });

  it("choosing Apple where it is missing keeps the previous provider and warns", async () => {
    const { calls } = await panel({ post_process_providers: [openai, apple], post_process_provider_id: "openai" });
    await choose(/^Provider/, "Apple Intelligence");
    expect(calls("set_post_process_provider")).toEqual([]);
    expect(screen.getAllByText(/Apple Intelligence is not available on this system/)).toHaveLength(1);
  });

  it.each([
    ["custom with an empty base URL", custom, {}, false],
    ["openai without a stored key", openai, {}, false],
    ["openai with a stored key", openai, { openai: true }, true],
  ])("choosing %s fetches models only when it can answer", async (_, chosen, keys, fetches) => {
    const other = provider("groq", "https://api.groq.com/v1", "Groq");
    const { calls } = await panel({
      post_process_providers: [other, chosen],
      post_process_provider_id: "groq",
      post_process_api_key_status: keys,
    });
    await choose(/^Provider/, chosen.label);
    expect(calls("set_post_process_provider")).toEqual([{ providerId: chosen.id }]);
    expect(calls("fetch_post_process_models").map((c) => c.providerId)).toEqual(fetches ? [chosen.id] : []);
  });

  it("Ollama listing a and b clears a stored c once", async () => {
    // The page's store outlives each test: forget the list an earlier test fetched.
    settingsStore().setPostProcessModelOptions("ollama", undefined as never);
    const { calls } = await panel(
      { post_process_providers: [ollama], post_process_provider_id: "ollama", post_process_models: { ollama: "c" } },
      { fetch_post_process_models: ok(["a", "b"]) },
    );
    await flush();
    expect(calls("fetch_post_process_models")).toEqual([{ providerId: "ollama" }]);
    expect(calls("change_post_process_model_setting")).toEqual([{ providerId: "ollama", model: "" }]);
  });

  it("an untouched key field sends nothing; a cleared one with a stored key sends the empty key", async () => {
    const { calls } = await panel({
      post_process_providers: [openai],
      post_process_provider_id: "openai",
      post_process_api_key_status: { openai: true },
    });
    const field = screen.getByLabelText("API Key");
    fireEvent.blur(field);
    await flush();
    expect(calls("change_post_process_api_key_setting")).toEqual([]);
    fireEvent.change(field, { target: { value: "sk-1" } });
    fireEvent.change(field, { target: { value: "" } });
    fireEvent.blur(field);
    await flush();
    expect(calls("change_post_process_api_key_setting")).toEqual([{ providerId: "openai", apiKey: "" }]);
  });

  it.each([
    [
      "refinement off",
      { post_process_enabled: false },
      "Post Process is off. You can still finish provider setup now, then turn it on whenever you are ready.",
      [],
    ],
    [
      "raw cleanup",
      { post_process_cleanup_level: "raw" as const },
      "Post Process is off. You can still finish provider setup now, then turn it on whenever you are ready.",
      [],
    ],
    ["no provider", { post_process_providers: [] }, "Choose a provider before Wim Dax can run polished dictation.", []],
    [
      "custom with nothing set",
      { post_process_providers: [custom], post_process_provider_id: "custom", post_process_selected_prompt_id: "gone" },
      "Post Process is on, but a few setup steps are still missing:",
      [
        "Set a base URL for your custom provider.",
        "Add an API key for the selected provider.",
        "Choose or enter a model for the selected provider.",
        "Pick a prompt so Wim Dax knows how to refine the transcript.",
      ],
    ],
    [
      "a local server with a model",
      {
        post_process_providers: [ollama],
        post_process_provider_id: "ollama",
        post_process_models: { ollama: "llama3" },
      },
      null,
      [],
    ],
  ])("the banner for %s", (_, settings, text, lines) => {
    const merged = { ...base, ...settings };
    const banner = readinessBanner(merged, providerState(merged, {}));
    expect(banner?.text ?? null).toBe(text);
    expect((banner?.lines ?? []).map((l) => l.text)).toEqual(lines);
  });

  it("draws the banner's missing steps as bullet lines", async () => {
    await panel({ post_process_providers: [openai], post_process_provider_id: "openai" });
    const lines = [...screen.getByTestId("refinement-banner").querySelectorAll(".refinement-panel__line")].map(
      (l) => l.textContent,
    );
    expect(lines).toEqual([
      "\u2022 Add an API key for the selected provider.",
      "\u2022 Choose or enter a model for the selected provider.",
    ]);
  });

  it("deleting is impossible while only one prompt exists", async () => {
    await panel({ post_process_providers: [openai], post_process_provider_id: "openai" });
    expect((button("Delete Prompt") as HTMLButtonElement).disabled).toBe(true);
  });

  const result = (extra: Partial<PostProcessResult>): PostProcessResult =>
    ({
      raw_text: "a",
      normalized_text: "a",
      final_text: "A.",
      dictionary_hits: [],
      context_impact: null,
      edits: { removed_false_starts: false, removed_fillers: false, added_bullets: true, added_paragraphs: false },
      mode: "cleanup" as never,
      cleanup_level: "medium",
      active_app_context: null,
      applied_tone_id: null,
      ...extra,
    }) as PostProcessResult;

  it.each([
    ["without app context", result({}), ["Bullets added: Yes. Paragraphs added: No."]],
    [
      "with app context and hits",
      result({
        dictionary_hits: ["Acme", "Zed"],
        active_app_context: { bundle_id: "slack", localized_name: "" },
        applied_tone_id: "casual",
      }),
      [
        "Dictionary hits: Acme, Zed",
        "App context: slack. Applied tone: casual.",
        "Bullets added: Yes. Paragraphs added: No.",
      ],
    ],
  ])("preview details %s", async (_, answer, lines) => {
    const { calls } = await panel(
      { post_process_providers: [openai], post_process_provider_id: "openai" },
      { preview_post_process_text: ok(answer) },
    );
    fireEvent.change(screen.getByPlaceholderText("Paste or type sample transcript text here"), {
      target: { value: " um a " },
    });
    fireEvent.click(button("Preview output"));
    await flush();
    expect(calls("preview_post_process_text")).toEqual([{ text: " um a ", appBundleIdOverride: null }]);
    expect([...screen.getByTestId("preview-details").querySelectorAll("p")].map((p) => p.textContent)).toEqual(lines);
  });

  it("a failed preview shows its error text", async () => {
    await panel(
      { post_process_providers: [openai], post_process_provider_id: "openai" },
      { preview_post_process_text: refused("The provider refused the request.") },
    );
    fireEvent.change(screen.getByPlaceholderText("Paste or type sample transcript text here"), {
      target: { value: "a" },
    });
    fireEvent.click(button("Preview output"));
    await flush();
    expect(within(document.body).getByText("The provider refused the request.")).toBeTruthy();
  });
});
