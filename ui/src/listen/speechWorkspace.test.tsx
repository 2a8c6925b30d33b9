import { act, fireEvent, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ok, refused, type Mounted } from "../settings/settingsTestKit";
import { defaultTuning } from "../voices/voicePresets";
import {
  listenPageHooks,
  model,
  mountListen,
  preset,
  profile,
  settle,
  WorkspaceProbe,
  type ListenSetup,
} from "./listenTestKit";
import { MyVoicesList } from "./MyVoicesList";
import type { SpeechWorkspace } from "./speechWorkspace";

describe("SpeechWorkspace", () => {
  listenPageHooks();

  let workspace!: SpeechWorkspace;
  const open = (setup: ListenSetup = {}): Promise<Mounted> =>
    mountListen(
      <WorkspaceProbe onWorkspace={(w) => (workspace = w)}>{(w) => <MyVoicesList workspace={w} />}</WorkspaceProbe>,
      setup,
    );

  const cards = () => [...document.querySelectorAll(".my-voices__card")] as HTMLElement[];
  const status = () => document.querySelector(".listen-status")?.textContent ?? null;

  it("falls back to the first preset when the active id is gone", async () => {
    await open({ settings: { tts_active_preset_id: "gone" }, presets: [preset("a"), preset("b")] });
    expect(workspace.activePreset?.id).toBe("a");
    expect(cards()[0].textContent).toContain("Active");
    expect(cards()[1].textContent).not.toContain("Active");
  });

  it.each([
    ["no presets", [], 0],
    ["one preset", [preset("only")], 1],
  ])("with %s shows its cards and never lets the last one go", async (_, presets, count) => {
    await open({ presets });
    expect(cards()).toHaveLength(count);
    if (count === 0) {
      expect(workspace.activePreset).toBeNull();
      expect(document.querySelector(".my-voices")).toBeNull();
      return;
    }
    expect((screen.getByRole("button", { name: "Delete Voice only" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("deletes in two steps and shows a refused deletion as a toast", async () => {
    const { calls, core } = await open({
      presets: [preset("a"), preset("b")],
      table: { delete_tts_voice_preset: refused("Preset is in use") },
    });
    fireEvent.click(screen.getByRole("button", { name: "Delete Voice b" }));
    expect(calls("delete_tts_voice_preset")).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: 'Delete voice "Voice b"?' }));
    await settle();
    expect(calls("delete_tts_voice_preset")).toEqual([{ presetId: "b" }]);
    expect(await screen.findByText("Preset is in use")).toBeTruthy();
    core.table.delete_tts_voice_preset = ok();
  });

  it("a card press makes its preset active and reloads", async () => {
    const { calls } = await open({ presets: [preset("a"), preset("b")], table: { set_active_tts_voice_preset: ok() } });
    fireEvent.click(cards()[1].querySelector(".my-voices__body")!);
    await settle();
    expect(calls("set_active_tts_voice_preset")).toEqual([{ presetId: "b" }]);
    expect(calls("list_tts_voice_presets").length).toBeGreaterThan(0);
    expect((cards()[0].querySelector(".my-voices__body") as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    [
      "a pack",
      model("sherpa_pack", "vits-en", { downloadable: true, installed: false }),
      "download_tts_pack",
      { packId: "vits-en" },
    ],
    [
      "a hub model",
      model("local_sidecar_api", "org/voice", {
        downloadable: true,
        installed: false,
        source_url: "https://huggingface.co/org/voice-7b/tree/main",
      }),
      "download_tts_hf_model",
      { repoId: "org/voice-7b" },
    ],
  ])(
    "previewing %s that is not downloaded starts its download and sends no preview",
    async (_, target, command, args) => {
      const { calls } = await open({
        models: [target],
        presets: [preset("a", { provider_id: target.provider_id, model_id: target.id })],
        table: { [command]: ok(), preview_tts_voice_preset: ok() },
      });
      fireEvent.click(screen.getByRole("button", { name: "Preview Voice a" }));
      await settle();
      expect(calls(command)).toEqual([args]);
      expect(calls("preview_tts_voice_preset")).toEqual([]);
      expect(status()).toBe(`${target.label} download started. Preview will be available after it finishes.`);
    },
  );

  it("prepares a downloaded runtime model before its first preview", async () => {
    const runtime = model("speech_runtime", "kokoro", {
      source_kind: "runtime",
      readiness_status: "downloaded",
      label: "Kokoro",
    });
    const { core } = await open({
      models: [runtime],
      presets: [preset("a", { provider_id: "speech_runtime", model_id: "kokoro", locale_snapshot: "de-DE" })],
      table: { prepare_sidecar_engine: ok(), preview_tts_voice_preset: ok() },
    });
    core.calls = [];
    fireEvent.click(screen.getByRole("button", { name: "Preview Voice a" }));
    await settle();
    const order = core.calls
      .map((c) => c.cmd)
      .filter((c) => c === "prepare_sidecar_engine" || c === "preview_tts_voice_preset");
    expect(order).toEqual(["prepare_sidecar_engine", "preview_tts_voice_preset"]);
    expect(core.calls.find((c) => c.cmd === "prepare_sidecar_engine")!.args).toEqual({ providerId: "speech_runtime" });
    expect(
      (core.calls.find((c) => c.cmd === "preview_tts_voice_preset")!.args.previewText as string).startsWith(
        "Nach dem Regen",
      ),
    ).toBe(true);
    expect(status()).toBeNull();
  });

  it.each([
    [
      "a runtime message",
      model("rt", "m", { source_kind: "runtime", label: "Kokoro" }),
      "Speech runtime is not running",
      "Speech runtime is not running",
    ],
    [
      "a runtime model",
      model("rt", "m", { source_kind: "runtime", label: "Kokoro" }),
      "socket closed",
      "Preview failed while starting Kokoro: socket closed",
    ],
    ["an mlx model", model("mlx_dia", "m"), "no metal", "MLX preview failed: no metal"],
  ])("words a preview failure of %s", async (_, target, error, text) => {
    await open({
      models: [target],
      presets: [preset("a", { provider_id: target.provider_id, model_id: target.id })],
      table: { preview_tts_voice_preset: refused(error) },
    });
    fireEvent.click(screen.getByRole("button", { name: "Preview Voice a" }));
    await settle();
    expect(status()).toBe(text);
    expect(workspace.previewingPresetId).toBeNull();
  });

  it("keeps the active copy of a model listed twice", async () => {
    await open({
      models: [
        model("p", "m", { installed: true, label: "Installed copy" }),
        model("p", "m", { active: true, label: "Active copy" }),
      ],
      presets: [preset("a", { provider_id: "p", model_id: "m" })],
    });
    expect(workspace.allModels).toHaveLength(1);
    expect(workspace.activeModel?.label).toBe("Active copy");
  });

  it("turns speech output on before it selects a model", async () => {
    const { core } = await open({
      settings: { tts_enabled: false },
      table: { change_tts_enabled_setting: ok(), set_tts_platform_selection: ok() },
    });
    core.calls = [];
    await act(() => workspace.activateModel("system_builtin", "system-default"));
    const order = core.calls
      .map((c) => c.cmd)
      .filter((c) => c === "change_tts_enabled_setting" || c === "set_tts_platform_selection");
    expect(order).toEqual(["change_tts_enabled_setting", "set_tts_platform_selection"]);
    expect(core.calls.find((c) => c.cmd === "set_tts_platform_selection")!.args).toEqual({
      providerId: "system_builtin",
      modelId: "system-default",
    });
  });

  it("makes a clone preset with a copy of the active tuning, or refuses a model the profile does not fit", async () => {
    const tuned = {
      ...defaultTuning(),
      tempo_rate: 1.4,
      advanced_overrides: { top_p: { kind: "number" as const, value: 0.9 } },
    };
    const clone = model("chatterbox", "chatterbox", { capabilities: { supports_voice_cloning: true } });
    const { calls } = await open({
      models: [clone],
      presets: [preset("a", { tuning: tuned })],
      table: { create_tts_voice_preset: ok(preset("new")) },
    });
    const fits = profile("pr", { label: "Me", compatible_provider_ids: ["chatterbox"] });
    await act(() => workspace.createPresetFromProfile(fits, clone).then(() => undefined));
    expect(calls("create_tts_voice_preset")).toEqual([
      {
        input: {
          label: "Me",
          provider_id: "chatterbox",
          model_id: "chatterbox",
          voice_id: null,
          voice_profile_id: "pr",
          voice_label_snapshot: "Me",
          locale_snapshot: null,
          tuning: tuned,
        },
      },
    ]);
    const other = profile("x", { compatible_provider_ids: ["openvoice"] });
    await expect(workspace.createPresetFromProfile(other, clone)).rejects.toThrow(
      "Choose a clone-capable target model before creating a clone preset.",
    );
  });

  it("shows a failed load's sentence and clears it on the next success", async () => {
    const { core } = await open({ table: { list_tts_voice_profiles: refused("Profiles folder is unreadable") } });
    expect(workspace.statusMessage).toBe("Profiles folder is unreadable");
    core.table.list_tts_voice_profiles = ok([]);
    await act(() => workspace.refreshProfiles());
    expect(workspace.statusMessage).toBeNull();
  });
});
