// Whether a dictation can run now, gate by gate, from the settings and what the shell reports.
import type { AppSettings, AudioDevice, PostProcessProvider } from "../../bindings/types";
import { translate } from "../../stores/translate";

export type GateState = "ready" | "warning" | "blocked";

export interface Gate {
  id: string;
  label: string;
  state: GateState;
  detail: string;
}

// A permission this system does not have (Accessibility and Input Monitoring outside macOS) is
// left out, and so is its gate.
export interface Permissions {
  microphone: boolean | null;
  accessibility?: boolean | null;
  inputMonitoring?: boolean | null;
}

export interface ReadinessInputs {
  settings: Partial<AppSettings> | null;
  microphones: readonly AudioDevice[];
  permissions: Permissions;
  loadedModel: string | null;
  // The selected model's name as the model list shows it; its id stands in until that is known.
  modelName?: string | null;
  // Whether the system language model runs here; not yet known counts as not running.
  platformModelAvailable?: boolean | null;
}

export interface Readiness {
  overall: GateState;
  gates: Gate[];
}

const LOOPBACK_IPV4 = /^127(\.\d{1,3}){3}$/;

export function isLoopbackUrl(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return false;
  if (url.username || url.password) return false;
  return url.hostname === "localhost" || url.hostname === "[::1]" || LOOPBACK_IPV4.test(url.hostname);
}

/** The built-in runtime, the system language model and any provider on this machine. */
export const isLocalProvider = (p: PostProcessProvider) =>
  p.id === "apple_intelligence" || p.id === "wim_dax_local" || isLoopbackUrl(p.base_url);

export function isClipboardOnly(settings: Partial<AppSettings> | null): boolean {
  return settings?.paste_method === "none" && settings?.clipboard_handling === "copy_to_clipboard";
}

const text = (key: string, english: string, values: Record<string, unknown> = {}) =>
  translate(`appSections.readiness.gates.${key}`, english, values);

function gate(id: string, labelKey: string, english: string, state: GateState, detail: string): Gate {
  return { id, label: text(`${labelKey}.label`, english), state, detail };
}

// A permission not yet known counts as granted.
const denied = (value: boolean | null | undefined) => value === false;

function microphoneGate({ permissions, microphones }: ReadinessInputs): Gate {
  if (denied(permissions.microphone))
    return gate(
      "microphone",
      "microphone",
      "Microphone",
      "blocked",
      text("microphone.permissionBlocked", "Grant microphone access before dictating."),
    );
  if (microphones.length === 0)
    return gate(
      "microphone",
      "microphone",
      "Microphone",
      "blocked",
      text("microphone.noDevice", "No input device is currently listed."),
    );
  return gate(
    "microphone",
    "microphone",
    "Microphone",
    "ready",
    text("microphone.ready", "An input device is listed and can be used."),
  );
}

function accessibilityGate({ permissions, settings }: ReadinessInputs): Gate | null {
  if (permissions.accessibility === undefined) return null;
  if (!denied(permissions.accessibility))
    return gate(
      "accessibility",
      "accessibility",
      "Accessibility",
      "ready",
      text("accessibility.ready", "Assistive text insertion permission is available."),
    );
  const detail = text(
    "accessibility.blocked",
    "Grant Accessibility for hands-free insertion into the focused field, or choose Clipboard only to copy transcripts for manual paste.",
  );
  return gate(
    "accessibility",
    "accessibility",
    "Accessibility",
    isClipboardOnly(settings) ? "warning" : "blocked",
    detail,
  );
}

function inputMonitoringGate({ permissions }: ReadinessInputs): Gate | null {
  if (permissions.inputMonitoring === undefined) return null;
  if (denied(permissions.inputMonitoring))
    return gate(
      "input_monitoring",
      "inputMonitoring",
      "Input Monitoring",
      "blocked",
      text(
        "inputMonitoring.blocked",
        "Grant Input Monitoring so dictation shortcuts and send-or-delete signals are reliable.",
      ),
    );
  return gate(
    "input_monitoring",
    "inputMonitoring",
    "Input Monitoring",
    "ready",
    text("inputMonitoring.ready", "Shortcut and key-state permission is available."),
  );
}

function modelGate({ settings, loadedModel, modelName }: ReadinessInputs): Gate {
  const selected = settings?.selected_model ?? "";
  const model = modelName || selected;
  if (!selected)
    return gate(
      "stt_model",
      "sttModel",
      "Speech model",
      "blocked",
      text("sttModel.missing", "Choose a speech model before dictating."),
    );
  if (selected === loadedModel)
    return gate(
      "stt_model",
      "sttModel",
      "Speech model",
      "ready",
      text("sttModel.loaded", "{{model}} is loaded.", { model }),
    );
  return gate(
    "stt_model",
    "sttModel",
    "Speech model",
    "warning",
    text("sttModel.pending", "{{model}} will load before the next transcript.", { model }),
  );
}

function deliveryGate({ settings }: ReadinessInputs): Gate {
  const method = settings?.paste_method ?? "ctrl_v";
  const detail =
    method === "none"
      ? text("pasteMethod.disabled", "Automatic paste is off; Clipboard only can copy transcripts for manual paste.")
      : method === "direct"
        ? text("pasteMethod.direct", "Assistive text will be typed directly into the focused app.")
        : text("pasteMethod.clipboard", "Assistive text will be delivered with the clipboard paste path.");
  const state = method === "none" && !isClipboardOnly(settings) ? "warning" : "ready";
  return gate("paste_method", "pasteMethod", "Delivery", state, detail);
}

// Ready only when the chosen provider can run: the system model where it is available, a remote
// provider with its key, and any provider with a model to ask.
function refineGate({ settings, platformModelAvailable }: ReadinessInputs): Gate {
  const refine = (state: GateState, key: string, english: string, values: Record<string, unknown> = {}) =>
    gate("post_processing", "postProcessing", "Refine", state, text(`postProcessing.${key}`, english, values));
  const active = settings?.post_process_enabled === true && (settings.post_process_cleanup_level ?? "light") !== "raw";
  if (!active) return refine("ready", "off", "Refine is off for the lowest latency path.");
  const id = settings.post_process_provider_id ?? "";
  const provider = settings.post_process_providers?.find((p) => p.id === id);
  const name = { provider: provider?.label || id || "the selected provider" };
  const cannotRun = () =>
    refine("warning", "unavailable", "Refine is enabled but {{provider}} cannot run on this system.", name);
  const ready = () => refine("ready", "ready", "Refine is enabled and provider credentials look ready.");
  if (!provider) return cannotRun();
  if (provider.id === "apple_intelligence") return platformModelAvailable === true ? ready() : cannotRun();
  if (!isLocalProvider(provider) && settings.post_process_api_key_status?.[id] !== true)
    return refine("warning", "missingCredentials", "Refine is enabled but the selected provider needs credentials.");
  if (!settings.post_process_models?.[id]?.trim())
    return refine("warning", "missingModel", "Refine is enabled but {{provider}} has no model chosen.", name);
  return ready();
}

function screenContextGate({ settings }: ReadinessInputs): Gate {
  const on = settings?.screen_context_enabled ?? true;
  const detail = on
    ? text("screenContext.on", "Screen context is enabled for optional OCR-assisted dictation.")
    : text("screenContext.off", "Screen context is off.");
  return gate("screen_context", "screenContext", "Screen Context", "ready", detail);
}

const GATES = [
  microphoneGate,
  accessibilityGate,
  inputMonitoringGate,
  modelGate,
  deliveryGate,
  refineGate,
  screenContextGate,
];

export function computeReadiness(inputs: ReadinessInputs): Readiness {
  const gates = GATES.map((g) => g(inputs)).filter((g): g is Gate => g !== null);
  const overall = gates.some((g) => g.state === "blocked")
    ? "blocked"
    : gates.some((g) => g.state === "warning")
      ? "warning"
      : "ready";
  return { overall, gates };
}
