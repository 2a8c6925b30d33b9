// What the refinement panel derives from the settings on every render: the offered providers,
// the selected one, its key, model and options, and the readiness banner.
import type { AppSettings, PostProcessProvider } from "../../bindings/types";
import { isLocalProvider, isLoopbackUrl } from "../output/readiness";

export interface PostProcessProviderState {
  offered: PostProcessProvider[];
  selectedId: string;
  selected: PostProcessProvider | undefined;
  isApple: boolean;
  isCustom: boolean;
  isLocal: boolean;
  keyNotRequired: boolean;
  baseUrl: string;
  hasApiKey: boolean;
  model: string;
  modelOptions: string[];
}

/** Trimmed, without empty ones and repeats, first occurrence kept. */
export function uniqueTrimmed(values: readonly string[]): string[] {
  const seen: string[] = [];
  for (const value of values) {
    const v = value.trim();
    if (v && !seen.includes(v)) seen.push(v);
  }
  return seen;
}

export function providerState(
  settings: Partial<AppSettings>,
  fetched: Readonly<Record<string, string[]>>,
): PostProcessProviderState {
  const all = settings.post_process_providers ?? [];
  const offered = settings.local_privacy_mode ? all.filter(isLocalProvider) : all;
  const storedId = settings.post_process_provider_id ?? "";
  const selectedId = offered.some((p) => p.id === storedId) ? storedId : (offered[0]?.id ?? "openai");
  const selected = offered.find((p) => p.id === selectedId) ?? offered[0];
  const id = selected?.id ?? selectedId;
  const baseUrl = selected?.base_url ?? "";
  const model = settings.post_process_models?.[id] ?? "";
  return {
    offered,
    selectedId,
    selected,
    isApple: selected?.id === "apple_intelligence",
    isCustom: selected?.id === "custom",
    isLocal: !selected || isLocalProvider(selected),
    keyNotRequired: id === "wim_dax_local" || isLoopbackUrl(baseUrl),
    baseUrl,
    hasApiKey: settings.post_process_api_key_status?.[id] ?? false,
    model,
    modelOptions: uniqueTrimmed([...(fetched[id] ?? []), model]),
  };
}

/** Whether a newly chosen provider can list its models without more setup. */
export function canFetchModels(provider: PostProcessProvider, hasKey: boolean): boolean {
  if (provider.id === "apple_intelligence") return false;
  if (["custom", "lmstudio", "ollama"].includes(provider.id)) return provider.base_url.trim() !== "";
  return hasKey;
}

export const APPLE_UNAVAILABLE =
  "Apple Intelligence is not available on this system: it runs only on Apple Silicon Macs with macOS 26 or later. Choose Ollama or Wim Dax Local to refine on this computer, or a cloud provider with an API key.";

export type Banner = {
  variant: "info" | "error" | "warning";
  key: string;
  text: string;
  lines?: { key: string; text: string }[];
} | null;

/** The banner under the setup; an unavailable Apple provider is explained beside the provider row alone. */
export function readinessBanner(settings: Partial<AppSettings>, state: PostProcessProviderState): Banner {
  if (!settings.post_process_enabled || (settings.post_process_cleanup_level ?? "light") === "raw") {
    return {
      variant: "info",
      key: "settings.postProcessing.status.disabled",
      text: "Post Process is off. You can still finish provider setup now, then turn it on whenever you are ready.",
    };
  }
  if (!state.selected)
    return {
      variant: "error",
      key: "settings.postProcessing.status.noProvider",
      text: "Choose a provider before Wim Dax can run polished dictation.",
    };
  if (state.isApple) return null;
  const missing: { key: string; text: string }[] = [];
  if (state.isCustom && !state.baseUrl.trim())
    missing.push({
      key: "settings.postProcessing.status.missingBaseUrl",
      text: "Set a base URL for your custom provider.",
    });
  if (!state.keyNotRequired && !state.hasApiKey)
    missing.push({
      key: "settings.postProcessing.status.missingApiKey",
      text: "Add an API key for the selected provider.",
    });
  if (!state.model.trim())
    missing.push({
      key: "settings.postProcessing.status.missingModel",
      text: "Choose or enter a model for the selected provider.",
    });
  const prompts = settings.post_process_prompts ?? [];
  if (!prompts.some((p) => p.id === (settings.post_process_selected_prompt_id ?? ""))) {
    missing.push({
      key: "settings.postProcessing.status.missingPrompt",
      text: "Pick a prompt so Wim Dax knows how to refine the transcript.",
    });
  }
  if (missing.length === 0) return null;
  return {
    variant: "warning",
    key: "settings.postProcessing.status.finishSetup",
    text: "Post Process is on, but a few setup steps are still missing:",
    lines: missing,
  };
}

/** The header's route: local when privacy mode is on or the provider runs on this machine. */
export function isLocalRoute(settings: Partial<AppSettings>): boolean {
  if (settings.local_privacy_mode) return true;
  const provider = (settings.post_process_providers ?? []).find((p) => p.id === settings.post_process_provider_id);
  return provider !== undefined && isLocalProvider(provider);
}
