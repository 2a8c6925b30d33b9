// What expressive controls each speech model family accepts, and its inline tags.
import type { VoiceCapabilities, VoiceModel, VoicePreset } from "./voiceTypes";

export type ExpressionKind = "none" | "instruction_prompt" | "fixed_inline_tags" | "freeform_inline_tags" | "both";

export type TagSyntax = "square_brackets" | "speaker_plus_parentheses";

export interface ExpressionTag {
  value: string;
  label: string;
  group: string;
}

export interface ExpressionProfile {
  kind: ExpressionKind;
  tagSyntax: TagSyntax;
  tags: ExpressionTag[];
  allowCustomTags: boolean;
  supportsInstructions: boolean;
  emptyLabel: string;
}

export const STYLE_INSTRUCTION_EXAMPLES = [
  "warm, calm, and intimate",
  "excited and energetic",
  "softly whispered",
  "confident narrator voice",
  "sad and reflective",
  "fast comedic timing",
];

function tagGroup(group: string, values: string[]): ExpressionTag[] {
  return [...new Set(values)].map((value) => ({
    value,
    label: value.replace(/^[[(](.*)[\])]$/, "$1"),
    group,
  }));
}

const FISH_TAGS = [
  ...tagGroup("Fish S2 breathing", [
    "[clears throat]",
    "[inhalation]",
    "[inhale]",
    "[exhale]",
    "[sigh]",
    "[panting]",
    "[breathing]",
    "[gasp]",
  ]),
  ...tagGroup("Fish S2 vocal sounds", [
    "[groan]",
    "[moaning]",
    "[sobbing]",
    "[crying]",
    "[laughing]",
    "[chuckling]",
    "[giggle]",
  ]),
  ...tagGroup("Fish S2 pacing", ["[pause]", "[short pause]", "[long pause]"]),
  ...tagGroup("Fish S2 voice style", [
    "[whispering]",
    "[whispering voice]",
    "[soft voice]",
    "[low voice]",
    "[loud voice]",
    "[shouting]",
  ]),
  ...tagGroup("Fish emotions", [
    "[happy]",
    "[sad]",
    "[angry]",
    "[excited]",
    "[calm]",
    "[nervous]",
    "[confident]",
    "[surprised]",
    "[satisfied]",
    "[delighted]",
    "[scared]",
    "[worried]",
    "[upset]",
    "[frustrated]",
    "[depressed]",
    "[empathetic]",
    "[embarrassed]",
    "[disgusted]",
    "[moved]",
    "[proud]",
    "[relaxed]",
    "[grateful]",
    "[curious]",
    "[sarcastic]",
  ]),
  ...tagGroup("Fish advanced emotions", [
    "[disdainful]",
    "[unhappy]",
    "[anxious]",
    "[hysterical]",
    "[indifferent]",
    "[uncertain]",
    "[doubtful]",
    "[confused]",
    "[disappointed]",
    "[regretful]",
    "[guilty]",
    "[ashamed]",
    "[jealous]",
    "[envious]",
    "[hopeful]",
    "[optimistic]",
    "[pessimistic]",
    "[nostalgic]",
    "[lonely]",
    "[bored]",
    "[contemptuous]",
    "[sympathetic]",
    "[compassionate]",
    "[determined]",
    "[resigned]",
  ]),
  ...tagGroup("Fish tone markers", ["[in a hurry tone]", "[screaming]", "[soft tone]"]),
  ...tagGroup("Fish audio effects", [
    "[crying loudly]",
    "[sighing]",
    "[groaning]",
    "[gasping]",
    "[yawning]",
    "[snoring]",
  ]),
  ...tagGroup("Fish special effects", [
    "[audience laughing]",
    "[background laughter]",
    "[crowd laughing]",
    "[break]",
    "[long-break]",
    "[emphasis]",
    "[rustling sound]",
  ]),
];

const CHATTERBOX_TAGS = tagGroup("Chatterbox Turbo", [
  "[advertisement]",
  "[angry]",
  "[chuckle]",
  "[clear throat]",
  "[cough]",
  "[crying]",
  "[dramatic]",
  "[fear]",
  "[gasp]",
  "[groan]",
  "[happy]",
  "[laugh]",
  "[narration]",
  "[sarcastic]",
  "[shush]",
  "[sigh]",
  "[sniff]",
  "[surprised]",
  "[whispering]",
]);

const DIA_TAGS = [
  ...tagGroup("Speakers", ["[S1]", "[S2]"]),
  ...tagGroup("Dia cues", [
    "(laughs)",
    "(clears throat)",
    "(sighs)",
    "(gasps)",
    "(coughs)",
    "(singing)",
    "(sings)",
    "(mumbles)",
    "(beep)",
    "(groans)",
    "(sniffs)",
    "(claps)",
    "(screams)",
    "(inhales)",
    "(exhales)",
    "(applause)",
    "(burps)",
    "(humming)",
    "(sneezes)",
    "(chuckle)",
    "(whistles)",
  ]),
];

const BARK_TAGS = tagGroup("Bark cues", [
  "[laughter]",
  "[laughs]",
  "[sighs]",
  "[music]",
  "[gasps]",
  "[clears throat]",
  "[MAN]",
  "[WOMAN]",
  "—",
  "♪",
  "...",
]);

interface TagFamily {
  matches(id: string, provider: string): boolean;
  syntax: TagSyntax;
  tags: ExpressionTag[];
  freeform: boolean;
}

const TAG_FAMILIES: TagFamily[] = [
  { matches: (id) => id.includes("fish-audio-s2-pro"), syntax: "square_brackets", tags: FISH_TAGS, freeform: true },
  {
    matches: (id) => id.includes("chatterbox-turbo"),
    syntax: "square_brackets",
    tags: CHATTERBOX_TAGS,
    freeform: false,
  },
  {
    matches: (id, p) => id === "dia-1.6b" || p.includes("dia"),
    syntax: "speaker_plus_parentheses",
    tags: DIA_TAGS,
    freeform: false,
  },
  {
    matches: (id, p) => id === "bark-small" || p.includes("bark"),
    syntax: "square_brackets",
    tags: BARK_TAGS,
    freeform: false,
  },
];

function profile(kind: ExpressionKind, emptyLabel: string, prompt: boolean): ExpressionProfile {
  return {
    kind,
    tagSyntax: "square_brackets",
    tags: [],
    allowCustomTags: false,
    supportsInstructions: prompt,
    emptyLabel,
  };
}

function tagProfile(syntax: TagSyntax, tags: ExpressionTag[], freeform: boolean, prompt: boolean): ExpressionProfile {
  return {
    kind: prompt ? "both" : freeform ? "freeform_inline_tags" : "fixed_inline_tags",
    tagSyntax: syntax,
    tags,
    allowCustomTags: freeform,
    supportsInstructions: prompt,
    emptyLabel: tags.length > 0 ? "Expression tags available" : "Inline tags available",
  };
}

export function expressionProfileFor(model: VoiceModel | null | undefined): ExpressionProfile {
  if (!model) return profile("none", "Move the cursor to a character line.", false);
  const id = model.id.toLowerCase();
  const provider = model.provider_id.toLowerCase();
  const prompt = model.capabilities?.supports_instruction_prompt === true;
  const family = TAG_FAMILIES.find((candidate) => candidate.matches(id, provider));
  if (family) return tagProfile(family.syntax, family.tags, family.freeform, prompt);
  if (model.capabilities?.supports_inline_tags) return tagProfile("square_brackets", [], false, prompt);
  if (prompt) return profile("instruction_prompt", "Instruction prompt available", true);
  return profile("none", "No expression controls for this voice", false);
}

const INLINE_KINDS: ExpressionKind[] = ["fixed_inline_tags", "freeform_inline_tags", "both"];

export function voiceCapabilities(model: VoiceModel): VoiceCapabilities {
  const expression = expressionProfileFor(model);
  const mode = model.delivery_support?.expressiveness_mode ?? "unsupported";
  return {
    supportsExpressions: INLINE_KINDS.includes(expression.kind) || mode !== "unsupported",
    supportsPrompts: expression.supportsInstructions,
  };
}

// A stand-in for a preset whose model the page has not loaded, judged by its ids alone.
export function substituteModel(preset: VoicePreset): VoiceModel {
  const id = preset.model_id.toLowerCase();
  const provider = preset.provider_id.toLowerCase();
  const prompt =
    provider.includes("qwen") || id.includes("qwen") || id.includes("ming-omni") || id.includes("lfm2-5-audio");
  const inline =
    id.includes("fish-audio-s2-pro") ||
    id.includes("chatterbox-turbo") ||
    id === "dia-1.6b" ||
    id === "bark-small" ||
    provider.includes("dia") ||
    provider.includes("bark");
  return {
    id: preset.model_id,
    provider_id: preset.provider_id,
    label: preset.voice_label_snapshot || preset.model_id,
    capabilities: {
      supports_instruction_prompt: prompt,
      supports_inline_tags: inline,
      local_only: true,
      loadable: true,
    },
    delivery_support: { expressiveness_mode: "unsupported" },
  };
}

export function presetCapabilities(preset: VoicePreset, model?: VoiceModel | null): VoiceCapabilities {
  return voiceCapabilities(model ?? substituteModel(preset));
}
