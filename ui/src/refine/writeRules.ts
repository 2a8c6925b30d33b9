// The page-side rules of Dictation Modes: URL matching for the live line, grouping by
// overrides, the texts of groups and tiles, templates and custom tone ids.
import type { ModelInfo, ToneDefinition, WriteRule, WriteRuleOverrides, LLMPrompt } from "../bindings/types";

export const OVERRIDE_KEYS = [
  "stt_model_id",
  "stt_language",
  "translate_to_english",
  "tone_id",
  "post_process_prompt_id",
  "cleanup_level",
  "force_post_process",
  "auto_submit",
  "paste_method",
  "append_trailing_space",
  "mute_while_recording",
] as const satisfies readonly (keyof WriteRuleOverrides)[];
export type OverrideKey = (typeof OVERRIDE_KEYS)[number];

// Bundle ids of the browsers that report URLs, and the ids the front-application lookup reports here.
const BROWSERS = [
  "com.apple.Safari",
  "com.google.Chrome",
  "company.thebrowser.Browser",
  "org.mozilla.firefox",
  "com.brave.Browser",
  "com.microsoft.edgemac",
  "firefox",
  "firefox-esr",
  "chromium",
  "google-chrome",
  "brave-browser",
  "microsoft-edge",
].map((id) => id.toLowerCase());

export const isSupportedBrowser = (bundleId: string) => BROWSERS.includes(bundleId.trim().toLowerCase());

export function emptyOverrides(): WriteRuleOverrides {
  return Object.fromEntries(OVERRIDE_KEYS.map((key) => [key, null])) as unknown as WriteRuleOverrides;
}

// ---- URL patterns ----

function wildcard(pattern: string, text: string): boolean {
  // Iterative glob with backtracking to the last "*".
  let p = 0;
  let t = 0;
  let star = -1;
  let mark = 0;
  while (t < text.length) {
    if (p < pattern.length && (pattern[p] === "?" || pattern[p] === text[t])) {
      p++;
      t++;
    } else if (p < pattern.length && pattern[p] === "*") {
      star = p++;
      mark = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.length && pattern[p] === "*") p++;
  return p === pattern.length;
}

const trimSlashes = (text: string) => text.replace(/\/+$/, "");

export function normalisePattern(pattern: string): string {
  return trimSlashes(pattern.trim().replace(/^https?:\/\//i, "")).toLowerCase();
}

/** Host and host-path of a URL; null when it has no host. */
export function urlParts(url: string): { host: string; hostPath: string } | null {
  let rest = url.trim().replace(/^[a-z][a-z0-9+.-]*:\/\//i, "");
  const cut = rest.search(/[#?]/);
  if (cut >= 0) rest = rest.slice(0, cut);
  const slash = rest.indexOf("/");
  let authority = slash < 0 ? rest : rest.slice(0, slash);
  const path = slash < 0 ? "" : rest.slice(slash);
  const at = authority.lastIndexOf("@");
  if (at >= 0) authority = authority.slice(at + 1);
  const host = authority.replace(/:$/, "").toLowerCase();
  if (!host) return null;
  return { host, hostPath: trimSlashes(host + path).toLowerCase() };
}

export function urlMatchesPattern(url: string, pattern: string): boolean {
  const wanted = normalisePattern(pattern);
  if (!wanted) return false;
  const parts = urlParts(url);
  if (!parts) return false;
  return wildcard(wanted, wanted.includes("/") ? parts.hostPath : parts.host);
}

export type UrlPatternProblem = "empty" | "spaces" | "scheme";

export function urlPatternProblem(pattern: string): UrlPatternProblem | null {
  const trimmed = pattern.trim();
  if (!trimmed) return "empty";
  if (/\s/.test(trimmed)) return "spaces";
  if (trimmed.includes("://")) return "scheme";
  return null;
}

// ---- Grouping ----

const normalised = (value: unknown) => {
  if (typeof value === "string") return value.trim() === "" ? null : value.trim();
  return value ?? null;
};

/** The overrides with every field present, as JSON: rules with the same key share a group. */
export function overridesKey(overrides: Partial<WriteRuleOverrides> | null | undefined): string {
  return JSON.stringify(Object.fromEntries(OVERRIDE_KEYS.map((key) => [key, normalised(overrides?.[key])])));
}

export interface RuleGroup {
  key: string;
  overrides: WriteRuleOverrides;
  rules: WriteRule[];
}

const sortText = (group: RuleGroup) =>
  (normalised(group.overrides.cleanup_level) as string | null) ??
  (normalised(group.overrides.tone_id) as string | null) ??
  (normalised(group.overrides.stt_model_id) as string | null) ??
  group.rules[0]?.name ??
  group.key;

export function groupRules(rules: readonly WriteRule[]): RuleGroup[] {
  const groups = new Map<string, RuleGroup>();
  for (const rule of rules) {
    const key = overridesKey(rule.overrides);
    let group = groups.get(key);
    if (!group) {
      group = { key, overrides: JSON.parse(key), rules: [] };
      groups.set(key, group);
    }
    group.rules.push(rule);
  }
  const ordered = [...groups.values()].map((group) => ({ group, text: sortText(group) }));
  ordered.sort((a, b) => (a.text < b.text ? -1 : a.text > b.text ? 1 : 0));
  return ordered.map((entry) => entry.group);
}

// ---- Texts ----

export interface Lookups {
  tones: readonly ToneDefinition[];
  prompts: readonly Pick<LLMPrompt, "id" | "name">[];
  models: readonly Pick<ModelInfo, "id" | "name">[];
  appName: (bundleId: string) => string;
}

const CLEANUP_SUMMARY: Record<string, string> = {
  raw: "Raw cleanup",
  light: "Light cleanup",
  medium: "Medium cleanup",
  high: "High cleanup",
};

export function summaryItems(overrides: WriteRuleOverrides, lookups: Lookups): string[] {
  const o = JSON.parse(overridesKey(overrides)) as WriteRuleOverrides;
  const items: string[] = [];
  if (o.cleanup_level) items.push(CLEANUP_SUMMARY[o.cleanup_level] ?? o.cleanup_level);
  if (o.tone_id) items.push(lookups.tones.find((t) => t.id === o.tone_id)?.label || o.tone_id);
  if (o.stt_model_id)
    items.push(`Engine · ${lookups.models.find((m) => m.id === o.stt_model_id)?.name ?? o.stt_model_id}`);
  if (o.stt_language) items.push(`Lang · ${o.stt_language}`);
  if (o.translate_to_english === true) items.push("Translate → EN");
  if (o.post_process_prompt_id)
    items.push(
      `Prompt · ${lookups.prompts.find((p) => p.id === o.post_process_prompt_id)?.name ?? o.post_process_prompt_id}`,
    );
  if (o.auto_submit !== null) items.push(o.auto_submit ? "Auto-submit" : "No auto-submit");
  if (o.force_post_process !== null) items.push(o.force_post_process ? "Always post-process" : "Skip post-process");
  if (o.append_trailing_space !== null) items.push(o.append_trailing_space ? "Trailing space" : "No trailing space");
  if (o.mute_while_recording === true) items.push("Mute while recording");
  return items;
}

export const BUILT_IN_TONE_SUMMARIES: Record<string, string> = {
  casual: "Casual, conversational wording for quick chat messages.",
  coding: "Precise technical writing for code editors and terminals.",
  concise: "Shorter, clearer wording that preserves important details.",
  neutral: "Neutral wording close to what was spoken.",
  professional: "Polished professional wording for email and documents.",
};

/** The first pattern, then " +N" for the others. */
export const patternWithCount = (patterns: readonly string[]) =>
  patterns.length > 1 ? `${patterns[0]} +${patterns.length - 1}` : (patterns[0] ?? "");

export function reachText(rule: WriteRule, appName: (id: string) => string): string {
  const apps = rule.matchers.bundle_ids;
  const patterns = rule.matchers.url_patterns;
  const pattern = patternWithCount(patterns);
  if (patterns.length > 0) {
    if (apps.length === 0) return `Runs on ${pattern} in any supported browser.`;
    if (apps.length === 1) return `Runs in ${appName(apps[0])} when the URL matches ${pattern}.`;
    return `Runs in ${apps.length} browsers when the URL matches ${pattern}.`;
  }
  if (apps.length === 1) return `Runs in ${appName(apps[0])}.`;
  if (apps.length > 1) return `Runs in ${apps.length} apps.`;
  return "Runs in any app.";
}

export function groupTitle(group: RuleGroup, lookups: Lookups): string {
  if (group.rules.length === 1) return group.rules[0].name;
  const items = summaryItems(group.overrides, lookups);
  return items.length ? items.join(" · ") : "Inherits global settings";
}

export function groupDescription(group: RuleGroup, lookups: Lookups): string {
  const parts: string[] = [];
  const single = group.rules.length === 1;
  const summary = summaryItems(group.overrides, lookups);
  if (single && summary.length) parts.push(summary.join(" · "));
  const toneId = group.overrides.tone_id;
  if (toneId) {
    const tone = BUILT_IN_TONE_SUMMARIES[toneId] ?? lookups.tones.find((t) => t.id === toneId)?.instruction;
    if (tone) parts.push(tone);
  }
  if (single) parts.push(reachText(group.rules[0], lookups.appName));
  return parts.join(" · ");
}

export function groupChips(group: RuleGroup, appName: (id: string) => string): string[] {
  if (!group.rules.some((r) => r.matchers.url_patterns.length > 0)) return [];
  const chips: string[] = [];
  const add = (chip: string) => !chips.includes(chip) && chips.push(chip);
  for (const rule of group.rules) {
    const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
    if (patterns.length > 0 && apps.length === 0) add("All browsers");
    if (patterns.length === 0 && apps.length === 0) add("Any app");
    apps.forEach((id) => add(appName(id)));
    patterns.forEach(add);
  }
  return chips;
}

export function tileLabel(rule: WriteRule, appName: (id: string) => string): string {
  const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
  if (patterns.length > 0) return `URL · ${patternWithCount(patterns)}`;
  if (apps.length === 1) return appName(apps[0]);
  if (apps.length > 1) return `${apps.length} apps`;
  return "Any app";
}

/** Overrides that change the words themselves, so a preview shows something. */
export function changesText(overrides: WriteRuleOverrides): boolean {
  const o = JSON.parse(overridesKey(overrides)) as WriteRuleOverrides;
  return (
    (o.cleanup_level !== null && o.cleanup_level !== "raw") ||
    o.tone_id !== null ||
    o.post_process_prompt_id !== null ||
    o.force_post_process === true
  );
}

// ---- Templates ----

export const TEMPLATES: readonly {
  id: string;
  label: string;
  description: string;
  overrides: Partial<WriteRuleOverrides>;
}[] = [
  { id: "blank", label: "Blank", description: "Start from scratch.", overrides: {} },
  {
    id: "email",
    label: "Email",
    description: "Polished punctuation, no auto-submit.",
    overrides: { cleanup_level: "medium", auto_submit: false, append_trailing_space: true },
  },
  {
    id: "coding",
    label: "Coding",
    description: "English, paste, no auto-submit.",
    overrides: { stt_language: "en", paste_method: "ctrl_v", auto_submit: false, append_trailing_space: false },
  },
  {
    id: "chat",
    label: "Chat",
    description: "Quick, casual, auto-submit on.",
    overrides: { auto_submit: true, append_trailing_space: false },
  },
  {
    id: "notes",
    label: "Notes",
    description: "Always polish, with trailing space.",
    overrides: { cleanup_level: "medium", append_trailing_space: true, auto_submit: false },
  },
  {
    id: "concise",
    label: "Concise",
    description: "Shorter, clearer rewrites.",
    overrides: { cleanup_level: "high", tone_id: "concise", append_trailing_space: true, auto_submit: false },
  },
];

/** The rule after choosing a template: overrides reset then set, the name taken when free. */
export function applyTemplate(rule: WriteRule, templateId: string): WriteRule {
  const template = TEMPLATES.find((t) => t.id === templateId);
  if (!template) return rule;
  const nameIsFree = rule.name.trim() === "" || TEMPLATES.some((t) => t.label === rule.name.trim());
  return {
    ...rule,
    name: nameIsFree ? template.label : rule.name,
    overrides: { ...emptyOverrides(), ...template.overrides },
  };
}

export function customToneId(label: string, tones: readonly ToneDefinition[]): string {
  const base =
    label
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "") || "custom-tone";
  let id = base;
  for (let n = 2; tones.some((t) => t.id === id); n++) id = `${base}-${n}`;
  return id;
}

export function newRule(id: string): WriteRule {
  return {
    id,
    name: "",
    enabled: true,
    priority: 0,
    matchers: { bundle_ids: [], url_patterns: [] },
    overrides: emptyOverrides(),
  };
}

/** Whether the rule would run for the front application now (apps by id, URL patterns on its URL). */
export function ruleMatchesNow(rule: Pick<WriteRule, "matchers">, bundleId: string, url: string | null): boolean {
  const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
  const appOk = apps.length === 0 || apps.some((id) => id.toLowerCase() === bundleId.toLowerCase());
  const urlOk = patterns.length === 0 || (url !== null && patterns.some((p) => urlMatchesPattern(url, p)));
  return appOk && urlOk;
}
