// Which generation controls a speech model offers, and how their values live in a preset's tuning.
import type { TtsAdvancedControlDescriptor, TtsControlGroup, TtsStyleControlValue } from "../bindings/types";
import type { VoiceTuning } from "../voices/voiceTypes";
import type { WorkspaceModel } from "./speechWorkspace";

export type Control = TtsAdvancedControlDescriptor;

const control = (
  id: string,
  group: TtsControlGroup,
  label: string,
  min: number,
  max: number,
  step: number,
  value: number,
  description: string,
  unit: string | null = null,
): Control => ({
  id,
  group,
  label,
  description,
  kind: "slider",
  min,
  max,
  step,
  unit,
  options: [],
  default_value: { kind: "number", value },
});

const tempo = (description: string, min = 0.5, value = 1) =>
  control("tempo_rate", "tempo", "Tempo", min, 2, 0.05, value, description, "x");
const temperature = (value: number) =>
  control(
    "randomness",
    "sampler",
    "Temperature",
    0,
    1,
    0.05,
    value,
    "Controls sampling variation during audio generation.",
  );
const repetition = (value: number) =>
  control(
    "repetition_penalty",
    "guidance",
    "Repetition Penalty",
    1,
    3,
    0.1,
    value,
    "Discourages repeated words or token loops in longer reads.",
  );
const topP = (value: number) =>
  control("top_p", "sampler", "Top P", 0.5, 1, 0.05, value, "Keeps sampling inside the most likely token mass.");
const topK = (value: number) =>
  control("top_k", "sampler", "Top K", 1, 100, 1, value, "Caps how many candidate audio tokens can be sampled.");
const minP = (value: number) =>
  control(
    "min_p",
    "sampler",
    "Min P",
    0,
    1,
    0.01,
    value,
    "Filters very unlikely audio tokens while keeping expressive options open.",
  );
const styleInstructions = (description: string): Control => ({
  ...control("style_instructions", "steering", "Style Instructions", 0, 0, 0, 0, description),
  kind: "text",
  min: null,
  max: null,
  step: null,
  default_value: null,
});
const CHATTERBOX_GUIDANCE = "Controls how strongly Chatterbox follows its conditioning signal.";
const exaggeration = () =>
  control(
    "exaggeration",
    "style",
    "Exaggeration",
    0.25,
    2,
    0.05,
    0.5,
    "Pushes Chatterbox toward a more pronounced style.",
  );

function modelText(model: WorkspaceModel): string {
  return [model.provider_id, model.id, model.label, model.description, model.source_label, model.runtime?.engine_family]
    .filter(Boolean)
    .join(" ")
    .toLowerCase();
}

/** The page's own controls for a model family; the first matching row wins. */
export function pageControls(model: WorkspaceModel): Control[] {
  const provider = model.provider_id;
  const id = model.id.toLowerCase();
  const text = modelText(model);
  if (provider === "system_builtin") return [tempo("Adjusts the operating system voice speaking rate.")];
  if (provider === "sherpa_pack") return [tempo("Adjusts Sherpa VITS length scale for faster or slower delivery.")];
  if (provider === "vibevoice")
    return [
      control(
        "cfg_weight",
        "guidance",
        "Guidance",
        0,
        5,
        0.1,
        1.3,
        "Controls VibeVoice classifier-free guidance strength.",
      ),
    ];
  if (text.includes("kokoro")) return [tempo("Adjusts Kokoro delivery speed for this preset.")];
  if (id.includes("chatterbox-turbo")) {
    return [
      temperature(0.8),
      repetition(1.2),
      topP(0.95),
      control("top_k", "sampler", "Top K", 1, 1000, 1, 1000, "Caps how many candidate speech tokens can be sampled."),
    ];
  }
  if (id.includes("chatterbox-multilingual")) {
    return [
      control("guidance", "guidance", "Guidance", 0, 1, 0.05, 0.5, CHATTERBOX_GUIDANCE),
      temperature(0.8),
      exaggeration(),
      repetition(2),
      topP(1),
      minP(0.05),
    ];
  }
  if (text.includes("chatterbox")) {
    const mlx = provider.includes("mlx");
    return [
      ...(mlx ? [tempo("Adjusts MLX Chatterbox delivery speed when supported by the model.")] : []),
      control(mlx ? "cfg_weight" : "guidance", "guidance", "Guidance", 0, 1, 0.05, 0.5, CHATTERBOX_GUIDANCE),
      temperature(mlx ? 0.7 : 0.8),
      exaggeration(),
      repetition(1.2),
      topP(0.95),
      minP(0.05),
    ];
  }
  if (text.includes("xtts") || text.includes("coqui"))
    return [tempo("Adjusts XTTS delivery speed."), temperature(0.65), repetition(2), topP(0.8), topK(50)];
  if (provider === "supertonic" || text.includes("supertonic")) {
    return [
      tempo("Adjusts Supertonic speech speed.", 0.7, 1.05),
      control(
        "quality_steps",
        "sampler",
        "Quality Steps",
        1,
        12,
        1,
        5,
        "Sets Supertonic denoising steps; higher can improve quality at the cost of latency.",
      ),
    ];
  }
  if (text.includes("openvoice")) {
    return [
      tempo("Speeds OpenVoice up or down for a tighter delivery fit."),
      control(
        "sdp_ratio",
        "style",
        "SDP Ratio",
        0,
        1,
        0.05,
        0.2,
        "Balances deterministic and stochastic duration prediction.",
      ),
      control(
        "noise_scale",
        "sampler",
        "Noise Scale",
        0,
        1,
        0.05,
        0.6,
        "Controls base voice acoustic variation before tone conversion.",
      ),
      control(
        "noise_scale_w",
        "sampler",
        "Duration Noise",
        0,
        1,
        0.05,
        0.8,
        "Controls stochastic duration variation in the base voice.",
      ),
      control(
        "tau",
        "style",
        "Tone Blend",
        0,
        1,
        0.05,
        0.3,
        "Adjusts tone-color conversion strength for cloned voices.",
      ),
    ];
  }
  if (provider === "mlx_qwen3tts" || provider === "mlx_fish_audio") {
    return [
      tempo("Adjusts delivery speed when supported by this MLX model."),
      temperature(0.7),
      repetition(1.2),
      topP(0.8),
      topK(50),
    ];
  }
  if (provider === "mlx_dia" || provider === "mlx_spark" || provider === "mlx_voxtral_tts")
    return [temperature(0.7), topP(0.8), topK(50)];
  if (provider === "mlx_ming_omni")
    return [tempo("Adjusts Ming Omni delivery speed."), temperature(0.7), topP(0.8), topK(50)];
  if (provider === "mlx_lfm_audio" || provider === "mlx_pocket_tts") return [temperature(0.7)];
  if (provider === "mlx_voxcpm")
    return [control("cfg_weight", "guidance", "Guidance", 0, 5, 0.1, 2, "Controls VoxCPM2 conditioning strength.")];
  if (provider === "local_sidecar_api") {
    return [
      tempo("Sends a speed hint to compatible local speech APIs."),
      styleInstructions("Optional sidecar-specific instructions passed through with speech generation."),
    ];
  }
  return [];
}

/** The page's controls with the catalogue's replacing or appended, and style notes where the model takes prompts. */
export function controlsForModel(model: WorkspaceModel | null): Control[] {
  if (!model) return [];
  const controls = pageControls(model);
  for (const extra of model.delivery_support?.advanced_controls ?? []) {
    const at = controls.findIndex((c) => c.id === extra.id);
    if (at >= 0) controls[at] = extra;
    else controls.push(extra);
  }
  if (model.capabilities?.supports_instruction_prompt && !controls.some((c) => c.id === "style_instructions")) {
    controls.push(
      styleInstructions("Optional provider-specific speaking instructions passed through with speech generation."),
    );
  }
  return controls;
}

export function hasStyleControls(model: WorkspaceModel | null): boolean {
  if (!model) return false;
  return (
    controlsForModel(model).length > 0 ||
    (model.delivery_support?.expressiveness_mode ?? "unsupported") !== "unsupported"
  );
}

const TUNING_FIELDS = [
  "expressiveness",
  "exaggeration",
  "randomness",
  "guidance",
  "stability",
  "repetition_penalty",
] as const;
type TuningField = (typeof TUNING_FIELDS)[number] | "tempo_rate";

function tuningField(id: string): TuningField | null {
  if (id === "tempo_rate" || id === "speed") return "tempo_rate";
  return (TUNING_FIELDS as readonly string[]).includes(id) ? (id as TuningField) : null;
}

const BUILT_IN_DEFAULTS: Record<string, number> = {
  tempo_rate: 1,
  speed: 1,
  randomness: 0.7,
  top_p: 0.8,
  top_k: 50,
  min_p: 0.05,
  cfg_weight: 0.5,
  guidance: 0.5,
  sdp_ratio: 0.2,
  noise_scale: 0.6,
  noise_scale_w: 0.8,
  tau: 0.3,
  repetition_penalty: 1.2,
};

export function controlDefault(c: Control): number {
  if (c.default_value?.kind === "number") return c.default_value.value;
  return BUILT_IN_DEFAULTS[c.id] ?? c.min ?? 0.5;
}

type Overrides = Record<string, TtsStyleControlValue | null | undefined>;

/** The control's value in the tuning, or its default when the tuning holds none. */
export function readControl(tuning: VoiceTuning, c: Control): number {
  const field = tuningField(c.id);
  const held = field ? tuning[field] : (tuning.advanced_overrides as Overrides | undefined)?.[c.id];
  if (typeof held === "number") return held;
  if (held && typeof held === "object" && held.kind === "number") return held.value;
  return controlDefault(c);
}

/** The tuning change that stores `value` for the control. */
export function writeControl(c: Control, value: number): Partial<VoiceTuning> {
  const field = tuningField(c.id);
  if (field) return { [field]: value };
  return { advanced_overrides: { [c.id]: { kind: "number", value } } };
}

const PERCENT_IDS = new Set([
  "top_p",
  "min_p",
  "randomness",
  "guidance",
  "cfg_weight",
  "sdp_ratio",
  "noise_scale",
  "noise_scale_w",
  "tau",
  "expressiveness",
  "exaggeration",
  "stability",
]);

export function formatControlValue(c: Control, value: number): string {
  if (c.unit === "x" || c.id === "tempo_rate" || c.id === "speed") return `${value.toFixed(2)}x`;
  if (PERCENT_IDS.has(c.id)) return `${Math.round(value * 100)}%`;
  if (/top_k|tokens|steps/.test(c.id)) return String(Math.round(value));
  return value.toFixed(2);
}

const RANGE_HINTS: Record<string, [string, string]> = {
  tempo_rate: ["Slower", "Faster"],
  speed: ["Slower", "Faster"],
  expressiveness: ["Calm", "Vivid"],
  exaggeration: ["Subtle", "Pushed"],
  randomness: ["Predictable", "Varied"],
  guidance: ["Loose", "On-style"],
  cfg_weight: ["Loose", "On-style"],
  stability: ["Loose", "Steady"],
  repetition_penalty: ["Light", "Strong"],
  top_p: ["Focused", "Open"],
  min_p: ["Focused", "Open"],
  top_k: ["Narrow", "Wide"],
  quality_steps: ["Faster", "Higher quality"],
};

export function rangeHint(c: Control): [string, string] | null {
  return RANGE_HINTS[c.id] ?? null;
}

export type ControlGroupName = "Delivery" | "Style" | "Sampler" | "Guidance" | "Advanced";
const DELIVERY_IDS = new Set(["tempo_rate", "speed", "expressiveness"]);
const STANDARD_IDS = new Set([
  "tempo_rate",
  "speed",
  "expressiveness",
  "exaggeration",
  "randomness",
  "guidance",
  "stability",
  "repetition_penalty",
  "style_instructions",
]);

export const EXPRESSIVENESS = control(
  "expressiveness",
  "tempo",
  "Expressiveness",
  0,
  1,
  0.05,
  0.5,
  "Overall energy and liveliness. Lower is calm and even, higher is animated.",
);

/** The sliders of the tuning panel in their groups; empty groups are left out. */
export function sliderGroups(model: WorkspaceModel | null): { name: ControlGroupName; controls: Control[] }[] {
  const sliders = controlsForModel(model).filter((c) => c.kind === "slider" && c.id !== "style_instructions");
  if (
    model &&
    (model.delivery_support?.expressiveness_mode ?? "unsupported") !== "unsupported" &&
    !sliders.some((c) => c.id === "expressiveness")
  ) {
    sliders.push(EXPRESSIVENESS);
  }
  const groupOf = (c: Control): ControlGroupName | null => {
    if (c.group === "tempo" || DELIVERY_IDS.has(c.id)) return "Delivery";
    if (c.group === "style") return "Style";
    if (c.group === "sampler") return "Sampler";
    if (c.group === "guidance") return "Guidance";
    return STANDARD_IDS.has(c.id) ? null : "Advanced";
  };
  const names: ControlGroupName[] = ["Delivery", "Style", "Sampler", "Guidance", "Advanced"];
  return names
    .map((name) => ({ name, controls: sliders.filter((c) => groupOf(c) === name) }))
    .filter((g) => g.controls.length > 0);
}
