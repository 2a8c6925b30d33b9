// The chips and badges a recognition model card shows, in order.
import type { ModelInfo } from "../bindings/types";
import { findRecognitionBenchmark } from "../benchmarks/recognitionResults";
import { storageLocationChip, type Chip } from "../components/modelChips";
import { formatModelSize } from "./modelSize";
import { familyLabel, formatLabel, languagesChipLabel, normalizedChipLabel, parameterCount } from "./modelLabels";

type Translate = (key: string, options: Record<string, unknown> & { defaultValue: string }) => string;

export type PlainBadge = "bestQuality" | "fastest" | "balanced" | "smallest";

const PLAIN_BADGE_TEXTS: Record<PlainBadge, string> = {
  bestQuality: "Best Quality",
  fastest: "Fastest",
  balanced: "Balanced",
  smallest: "Smallest",
};

export function plainLanguageBadge(
  model: Pick<ModelInfo, "id" | "is_recommended" | "size_mb">,
): PlainBadge | undefined {
  const benchmark = findRecognitionBenchmark(model.id);
  if (benchmark?.rank === 1) return "bestQuality";
  if (benchmark?.latencyP50Ms !== undefined && benchmark.latencyP50Ms <= 80) return "fastest";
  if (model.is_recommended) return "balanced";
  if (model.size_mb > 0 && model.size_mb <= 200) return "smallest";
  return undefined;
}

const BUILT_IN_ENGINES = new Set(["AppleSpeech", "AppleSpeechStreaming"]);

export function isBuiltInModel(model: Pick<ModelInfo, "engine_type">): boolean {
  return BUILT_IN_ENGINES.has(model.engine_type);
}

// Chips that name where a model runs; dropped when they repeat its family or format.
const SOURCE_CHIP_PREFIXES = ["engine", "backend", "source"];

/** Equal labels once; an engine, backend or source chip that repeats the family or format goes. */
export function dedupeChips(chips: Chip[]): Chip[] {
  const seen = new Set<string>();
  const described = new Set(
    chips
      .filter((c) => c.id === "architecture" || c.id === "format")
      .map((c) => normalizedChipLabel(String(c.detail ?? ""))),
  );
  return chips.filter((chip) => {
    const label = normalizedChipLabel(chip.label);
    if (seen.has(label)) return false;
    seen.add(label);
    const source = SOURCE_CHIP_PREFIXES.some((prefix) => chip.id.startsWith(prefix));
    return !(source && described.has(normalizedChipLabel(String(chip.detail ?? chip.label))));
  });
}

export interface ChipOptions {
  runtimeLabel?: string | null;
  providerLabel?: string | null;
  showStorage?: boolean;
}

export function modelCardChips(model: ModelInfo, t: Translate, options: ChipOptions = {}): Chip[] {
  const chips: Chip[] = [];
  const add = (chip: Chip | undefined) => chip && chips.push(chip);
  const badge = plainLanguageBadge(model);
  if (badge) {
    const label = t(`modelSelector.badges.${badge}`, { defaultValue: PLAIN_BADGE_TEXTS[badge] });
    add({ id: "plain-badge", label, variant: "success" });
  }
  const params = parameterCount([model.name, model.id, model.filename]);
  if (params)
    add({
      id: "parameters",
      label: t("modelHub.chips.params", { defaultValue: "Params {{value}}", value: params }),
      variant: "secondary",
    });
  const size = isBuiltInModel(model)
    ? t("modelHub.chips.internalStorage", { defaultValue: "Internal" })
    : formatModelSize(model.size_mb);
  add({ id: "size", label: size, variant: "secondary" });
  const family = familyLabel([model.name, model.id, options.providerLabel], options.providerLabel);
  if (family)
    add({
      id: "architecture",
      label: t("modelHub.chips.arch", { defaultValue: "Arch {{value}}", value: family }),
      variant: "secondary",
      detail: family,
    });
  const format = formatLabel([options.runtimeLabel, model.engine_type, model.filename, model.id]);
  if (format)
    add({
      id: "format",
      label: t("modelHub.chips.format", { defaultValue: "Format {{value}}", value: format }),
      variant: "secondary",
      detail: format,
    });
  add(storageLocationChip(t, options.showStorage ?? true, model.storage_location));
  const languages = languagesChipLabel(model.supported_languages);
  add({
    id: "languages",
    label: languages ?? t("modelSelector.languagesAuto", { defaultValue: "Auto" }),
    variant: "secondary",
  });
  if (model.supports_translation)
    add({
      id: "translate",
      label: t("modelSelector.chips.translate", { defaultValue: "Translate" }),
      variant: "primary",
    });
  if (model.engine_type === "AppleSpeechStreaming" || /realtime/i.test(`${model.name} ${model.id}`)) {
    add({ id: "realtime", label: t("modelSelector.chips.realtime", { defaultValue: "Realtime" }), variant: "primary" });
  }
  return dedupeChips(chips);
}

/** Parameter, size and architecture chips keep their whole text. */
export const UNSHORTENED_CHIPS = new Set(["parameters", "size", "architecture"]);
