// Speech models, presets and profiles for the listen page tests, and a mount with the workspace.
import { act } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import type { AppSettings } from "../bindings/types";
import { mountWith, ok, unmountAll, type Mounted } from "../settings/settingsTestKit";
import type { AnswerTable } from "../testing/fakeBridge";
import { defaultTuning } from "../voices/voicePresets";
import type { VoicePreset } from "../voices/voiceTypes";
import { useSpeechWorkspace, type Profile, type SpeechWorkspace, type WorkspaceModel } from "./speechWorkspace";

export function model(provider_id: string, id: string, fields: Partial<WorkspaceModel> = {}): WorkspaceModel {
  return {
    provider_id,
    id,
    label: `${id} label`,
    locale: "en-US",
    source_kind: "builtin",
    downloadable: false,
    installed: true,
    runnable: true,
    capabilities: {},
    delivery_support: { expressiveness_mode: "unsupported", advanced_controls: [] },
    ...fields,
  };
}

export function preset(id: string, fields: Partial<VoicePreset> = {}): VoicePreset {
  return {
    id,
    label: `Voice ${id}`,
    provider_id: "system_builtin",
    model_id: "system-default",
    voice_id: null,
    voice_profile_id: null,
    voice_label_snapshot: null,
    locale_snapshot: null,
    tuning: defaultTuning(),
    ...fields,
  };
}

export function profile(id: string, fields: Partial<Profile> = {}): Profile {
  return {
    id,
    label: `Profile ${id}`,
    description: null,
    transcript: null,
    compatible_provider_ids: [],
    compatible_model_ids: [],
    has_reference_audio: true,
    reference_audio_path: null,
    sample_rate_hz: null,
    ready: true,
    continuous_improvement_enabled: false,
    collected_audio_duration_secs: 0,
    satisfactory_threshold_secs: 60,
    fully_optimized: false,
    ...fields,
  } as Profile;
}

/** The platform overview as the shell sends it: JSON text with the providers the models name. */
export function overview(models: WorkspaceModel[]) {
  const providers = [...new Set(models.map((m) => m.provider_id))].map((id) => ({
    id,
    label: `${id} provider`,
    available: true,
  }));
  return ok(JSON.stringify({ tts: { providers, models } }));
}

export interface ListenSetup {
  settings?: Partial<AppSettings>;
  models?: WorkspaceModel[];
  presets?: VoicePreset[];
  profiles?: Profile[];
  table?: AnswerTable;
}

export function speechTable({
  models = [model("system_builtin", "system-default")],
  presets = [preset("p1")],
  profiles = [],
  table = {},
}: ListenSetup): AnswerTable {
  return {
    get_model_platform_overview_json: overview(models),
    get_available_tts_voices: ok([]),
    list_tts_voice_presets: ok(presets),
    list_tts_voice_profiles: ok(profiles),
    tts_stop: ok(),
    ...table,
  };
}

export async function mountListen(ui: React.ReactNode, setup: ListenSetup = {}): Promise<Mounted> {
  const mounted = await mountWith(
    { tts_enabled: true, tts_active_preset_id: null, ...setup.settings },
    ui,
    speechTable(setup),
  );
  await settle();
  return mounted;
}

export const settle = async (rounds = 4) => {
  for (let i = 0; i < rounds; i += 1) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
};

/** Runs one workspace, hands it to the test and renders `children` with it. */
export function WorkspaceProbe({
  onWorkspace,
  children,
}: {
  onWorkspace: (workspace: SpeechWorkspace) => void;
  children?: (workspace: SpeechWorkspace) => React.ReactNode;
}) {
  const workspace = useSpeechWorkspace();
  onWorkspace(workspace);
  return <>{children?.(workspace)}</>;
}

/** Call inside `describe`: empty storage and quiet errors for each test, then unmounted. */
export function listenPageHooks(reset: () => void = () => {}) {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
    reset();
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });
}
