import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { TtsAdvancedControlDescriptor } from "../bindings/types";
import { ok, unmountAll } from "../settings/settingsTestKit";
import { defaultTuning } from "../voices/voicePresets";
import { listenPageHooks, model, mountListen, preset, profile, settle, type ListenSetup } from "./listenTestKit";
import { CREATE_VOICE_DRAFT_KEY, ListenVoiceDesignSection, readCreateVoiceDraft } from "./VoiceDesignSection";
import { controlsForModel, formatControlValue, readControl, sliderGroups, writeControl } from "./voiceControls";
import { keepVoiceDraft } from "./voiceDraft";
import { filterVoiceRows, orderVoiceRows } from "./VoiceBrowserDialog";
import type { VoiceRow } from "../voices/voiceTypes";

const catalogueControl = (
  id: string,
  kind: TtsAdvancedControlDescriptor["kind"],
  fields: Partial<TtsAdvancedControlDescriptor> = {},
): TtsAdvancedControlDescriptor => ({
  id,
  group: "sampler",
  label: id,
  description: null,
  kind,
  min: 0,
  max: 1,
  step: 0.1,
  unit: null,
  options: [],
  default_value: null,
  ...fields,
});

describe("VoiceDesign", () => {
  listenPageHooks(() => keepVoiceDraft(null));

  describe("controls by model family", () => {
    it.each([
      ["mlx_voxcpm", model("mlx_voxcpm", "voxcpm2"), [["cfg_weight", "Guidance", 2]]],
      [
        "chatterbox-turbo",
        model("chatterbox", "chatterbox-turbo"),
        [
          ["randomness", "Temperature", 0.8],
          ["repetition_penalty", "Repetition Penalty", 1.2],
          ["top_p", "Top P", 0.95],
          ["top_k", "Top K", 1000],
        ],
      ],
      [
        "openvoice",
        model("openvoice", "openvoice"),
        [
          ["tempo_rate", "Tempo", 1],
          ["sdp_ratio", "SDP Ratio", 0.2],
          ["noise_scale", "Noise Scale", 0.6],
          ["noise_scale_w", "Duration Noise", 0.8],
          ["tau", "Tone Blend", 0.3],
        ],
      ],
      [
        "mlx chatterbox",
        model("mlx_chatterbox", "chatterbox"),
        [
          ["tempo_rate", "Tempo", 1],
          ["cfg_weight", "Guidance", 0.5],
          ["randomness", "Temperature", 0.7],
          ["exaggeration", "Exaggeration", 0.5],
          ["repetition_penalty", "Repetition Penalty", 1.2],
          ["top_p", "Top P", 0.95],
          ["min_p", "Min P", 0.05],
        ],
      ],
      ["kokoro by its label", model("speech_runtime", "af", { label: "Kokoro 82M" }), [["tempo_rate", "Tempo", 1]]],
      [
        "supertonic",
        model("supertonic", "st"),
        [
          ["tempo_rate", "Tempo", 1.05],
          ["quality_steps", "Quality Steps", 5],
        ],
      ],
      ["an unknown family", model("someone", "thing"), []],
    ])("%s", (_, target, expected) => {
      expect(
        controlsForModel(target).map((c) => [
          c.id,
          c.label,
          c.default_value?.kind === "number" ? c.default_value.value : null,
        ]),
      ).toEqual(expected);
    });

    it("takes the catalogue's controls over the page's and appends new ones; toggles and selects never reach the panel", () => {
      const target = model("mlx_voxcpm", "voxcpm2", {
        delivery_support: {
          expressiveness_mode: "unsupported",
          advanced_controls: [
            catalogueControl("cfg_weight", "slider", {
              label: "CFG",
              group: "guidance",
              max: 3,
              default_value: { kind: "number", value: 1 },
            }),
            catalogueControl("steps_extra", "slider", { group: "steering" }),
            catalogueControl("denoise", "toggle"),
            catalogueControl("mode", "select"),
          ],
        },
        capabilities: { supports_instruction_prompt: true },
      });
      expect(controlsForModel(target).map((c) => c.id)).toEqual([
        "cfg_weight",
        "steps_extra",
        "denoise",
        "mode",
        "style_instructions",
      ]);
      expect(sliderGroups(target).map((g) => [g.name, g.controls.map((c) => c.label)])).toEqual([
        ["Guidance", ["CFG"]],
        ["Advanced", ["steps_extra"]],
      ]);
    });

    it.each([
      ["tempo_rate", { tempo_rate: 1.3 }, "1.30x"],
      ["speed", { tempo_rate: 1.3 }, "1.30x"],
      ["randomness", { randomness: 0.4 }, "40%"],
      ["cfg_weight", { advanced_overrides: { cfg_weight: { kind: "number", value: 2 } } }, "200%"],
      ["top_k", { advanced_overrides: { top_k: { kind: "number", value: 37.4 } } }, "37"],
      ["quality_steps", { advanced_overrides: { quality_steps: { kind: "number", value: 6 } } }, "6"],
    ])("stores %s where it belongs and shows it", (id, change, shown) => {
      const c = catalogueControl(id, "slider", { min: 0, max: 5 });
      const value =
        id === "tempo_rate" || id === "speed"
          ? 1.3
          : id === "randomness"
            ? 0.4
            : id === "cfg_weight"
              ? 2
              : id === "top_k"
                ? 37.4
                : 6;
      expect(writeControl(c, value)).toEqual(change);
      const tuning = { ...defaultTuning(), ...writeControl(c, value) };
      expect(readControl(tuning, c)).toBe(value);
      expect(formatControlValue(c, value)).toBe(shown);
    });

    it.each([
      ["top_p", 0.8],
      ["tau", 0.3],
      ["unknown_with_min", 0.25],
    ])("an unset %s reads its built-in default", (id, expected) => {
      const c = catalogueControl(id, "slider", { min: id === "unknown_with_min" ? 0.25 : 0 });
      expect(readControl(defaultTuning(), c)).toBe(expected);
    });
  });

  const kokoro = model("speech_runtime", "kokoro", { label: "Kokoro", capabilities: {} });
  const piper = model("sherpa_pack", "piper-en", { label: "Piper" });
  const clone = model("chatterbox", "chatterbox", {
    label: "Chatterbox",
    capabilities: { supports_voice_cloning: true },
  });
  const active = preset("a", {
    label: "Narrator",
    provider_id: "speech_runtime",
    model_id: "kokoro",
    voice_id: "af_sky",
    voice_label_snapshot: "Sky",
  });

  const open = (setup: ListenSetup = {}) =>
    mountListen(<ListenVoiceDesignSection />, {
      models: [kokoro, piper, clone],
      presets: [active],
      ...setup,
      table: {
        get_available_tts_voices: ok([
          { id: "af_sky", label: "Sky", locale: "en-US" },
          { id: "am_adam", label: "Adam", locale: "en-GB" },
        ]),
        get_tts_voices_for_selection: (args) =>
          ok(
            args.modelId === "kokoro"
              ? [
                  { id: "af_sky", label: "Sky", locale: "en-US" },
                  { id: "am_adam", label: "Adam", locale: "en-GB" },
                ]
              : [],
          ),
        update_tts_voice_preset: ok(active),
        create_tts_voice_preset: ok(preset("new")),
        ...setup.table,
      },
    });

  const button = (name: string | RegExp) => screen.getByRole("button", { name }) as HTMLButtonElement;
  const tuning = () => fireEvent.click(screen.getByRole("radio", { name: "Tuning" }));

  it.each([
    ["no presets", { presets: [] }],
    ["no runnable model", { models: [model("speech_runtime", "kokoro", { runnable: false })] }],
  ])("with %s shows the set-up card once the overview has answered", async (_, setup) => {
    await open(setup);
    expect(screen.getByText("Set up a voice model first")).toBeTruthy();
    expect(button("Refresh").disabled).toBe(false);
  });

  it("says it is checking while the overview has not answered", async () => {
    await open({ table: { get_model_platform_overview_json: () => new Promise(() => {}) as never } });
    expect(screen.getByText("Checking voice models")).toBeTruthy();
    expect(button("Refresh").disabled).toBe(true);
  });

  it("shows Save Tuned Voice after a slider moves, hides it after Reset all, and saves the draft as a new preset", async () => {
    const { calls } = await open();
    tuning();
    expect(screen.queryByRole("button", { name: "Save Tuned Voice" })).toBeNull();
    const tempo = screen.getByRole("slider", { name: "Tempo" });
    fireEvent.change(tempo, { target: { value: "1.5" } });
    fireEvent.keyUp(tempo);
    expect(button("Save Tuned Voice")).toBeTruthy();
    fireEvent.click(button("Reset all"));
    expect(screen.queryByRole("button", { name: "Save Tuned Voice" })).toBeNull();

    fireEvent.change(tempo, { target: { value: "1.25" } });
    fireEvent.keyUp(tempo);
    fireEvent.click(button("Save Tuned Voice"));
    const dialog = screen.getByRole("dialog", { name: "Save Tuned Voice" });
    const save = within(dialog).getByRole("button", { name: "Save Tuned Voice" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Tuned voice name"), { target: { value: "  Quick  " } });
    fireEvent.click(save);
    await settle();
    const [sent] = calls("create_tts_voice_preset");
    expect(sent).toMatchObject({
      input: {
        label: "Quick",
        provider_id: "speech_runtime",
        model_id: "kokoro",
        voice_id: "af_sky",
        tuning: { tempo_rate: 1.25 },
      },
    });
    expect(calls("set_active_tts_voice_preset")).toEqual([]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(readCreateVoiceDraft().saveProfileNameDraft).toBe("");
  });

  it("keeps the save dialog open with the core's sentence when saving is refused", async () => {
    await open({ table: { create_tts_voice_preset: { status: "error", error: "A preset with that name exists" } } });
    tuning();
    const tempo = screen.getByRole("slider", { name: "Tempo" });
    fireEvent.change(tempo, { target: { value: "1.5" } });
    fireEvent.keyUp(tempo);
    fireEvent.click(button("Save Tuned Voice"));
    const dialog = screen.getByRole("dialog", { name: "Save Tuned Voice" });
    fireEvent.change(within(dialog).getByLabelText("Tuned voice name"), { target: { value: "Quick" } });
    fireEvent.keyDown(within(dialog).getByLabelText("Tuned voice name"), { key: "Enter" });
    await settle();
    expect(screen.getByRole("dialog", { name: "Save Tuned Voice" })).toBeTruthy();
    expect(screen.getByRole("status").textContent).toBe("A preset with that name exists");
  });

  it("a voice of the active model updates the preset at once; another model's changes only the draft", async () => {
    const { calls } = await open();
    fireEvent.click(button("Voices"));
    await settle();
    fireEvent.click(screen.getByText("Adam").closest("button")!);
    await settle();
    expect(calls("update_tts_voice_preset")).toHaveLength(1);
    expect(calls("update_tts_voice_preset")[0]).toMatchObject({
      presetId: "a",
      input: { voice_id: "am_adam", voice_label_snapshot: "Adam", locale_snapshot: "en-GB" },
    });

    fireEvent.click(button("Voices"));
    await settle();
    fireEvent.click(screen.getByText("Piper").closest("button")!);
    await settle();
    expect(calls("update_tts_voice_preset")).toHaveLength(1);
    tuning();
    expect(screen.getByRole("heading", { name: "Piper" })).toBeTruthy();
  });

  it("a model that cannot clone disables Clone Profile and drops the draft's profile", async () => {
    const me = profile("me", { label: "Me", compatible_provider_ids: ["chatterbox"] });
    const cloned = preset("c", {
      provider_id: "chatterbox",
      model_id: "chatterbox",
      voice_profile_id: "me",
      voice_label_snapshot: "Me",
    });
    const { calls } = await open({ presets: [cloned], profiles: [me] });
    expect(button("Clone profile: Me").disabled).toBe(false);
    fireEvent.click(button("Voices"));
    await settle();
    fireEvent.click(screen.getByText("Sky").closest("button")!);
    await settle();
    expect(button("Clone profile: No clone profile").disabled).toBe(true);
    expect(button("Clone profile: No clone profile").title).toBe("The selected model does not support voice cloning.");
    tuning();
    fireEvent.click(button("Preview current tuning"));
    await settle();
    const [draft] = calls("preview_tts_voice_preset_draft");
    expect(draft.input).toMatchObject({ provider_id: "speech_runtime", model_id: "kokoro", voice_profile_id: null });
  });

  it("choosing a clone profile for the active model saves it into the preset", async () => {
    const me = profile("me", { label: "Me", compatible_provider_ids: ["chatterbox"] });
    const other = profile("x", { label: "Other", compatible_provider_ids: ["openvoice"] });
    const cloned = preset("c", { provider_id: "chatterbox", model_id: "chatterbox", voice_label_snapshot: "Base" });
    const { calls } = await open({ presets: [cloned], profiles: [me, other] });
    fireEvent.click(button("Clone profile: No clone profile"));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).queryByText("Other")).toBeNull();
    fireEvent.click(within(dialog).getByRole("radio", { name: /^Me/ }));
    await settle();
    expect(calls("update_tts_voice_preset")[0]).toMatchObject({
      input: { voice_profile_id: "me", voice_label_snapshot: "Me" },
    });
  });

  it.each([
    [
      "wrong types",
      { saveProfileNameDraft: 4, previewTextDraft: null, modelSearchQuery: ["x"], createVoiceTool: "elsewhere" },
    ],
    ["not an object", "[1,2]"],
    ["not JSON", "{"],
  ])("a stored draft with %s falls back to the defaults", (_, stored) => {
    localStorage.setItem(CREATE_VOICE_DRAFT_KEY, typeof stored === "string" ? stored : JSON.stringify(stored));
    const draft = readCreateVoiceDraft();
    expect(draft.saveProfileNameDraft).toBe("");
    expect(draft.previewTextDraft.startsWith("After the rain")).toBe(true);
    expect(draft.modelSearchQuery).toBe("");
    expect(draft.createVoiceTool).toBe("my-voices");
  });

  it("keeps the chosen tool and the draft tuning when the section is shown again", async () => {
    await open();
    tuning();
    const tempo = screen.getByRole("slider", { name: "Tempo" });
    fireEvent.change(tempo, { target: { value: "1.5" } });
    fireEvent.keyUp(tempo);
    unmountAll();
    await open();
    expect((screen.getByRole("slider", { name: "Tempo" }) as HTMLInputElement).value).toBe("1.5");
    await act(async () => undefined);
  });

  it("orders voice rows by test score with unranked models last, and filters by gender and accent", () => {
    const row = (id: string, modelId: string, fields: Partial<VoiceRow> = {}) =>
      ({
        id,
        providerId: "p",
        modelId,
        modelLabel: modelId,
        voiceId: id,
        voiceLabel: id,
        locale: null,
        language: "en",
        accent: null,
        countryFlag: "",
        gender: null,
        description: "",
        avatarGradient: "",
        capabilities: { supportsExpressions: false, supportsPrompts: false },
        searchText: id,
        ...fields,
      }) as VoiceRow;
    const rows = [
      row("a", "unranked"),
      row("b", "audio8-tts-preview-0.6b-onnx-int4"),
      row("c", "inflect-micro-v2", { gender: "female", accent: "GB" }),
    ];
    expect(orderVoiceRows(rows, "score").map((r) => r.id)).toEqual(["c", "b", "a"]);
    expect(orderVoiceRows(rows, "alphabetical").map((r) => r.id)).toEqual(["a", "b", "c"]);
    expect(
      filterVoiceRows(rows, "", { provider: "", language: "", gender: "female", accent: "GB" }).map((r) => r.id),
    ).toEqual(["c"]);
    expect(filterVoiceRows(rows, "b", { provider: "", language: "", gender: "", accent: "" }).map((r) => r.id)).toEqual(
      ["b"],
    );
  });
});
