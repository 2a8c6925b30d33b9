import { describe, expect, it } from "vitest";
import english from "../locales/en/translation.json";
import { ENHANCE_ENGINES } from "../enhanceAudio/engineChoice";
import { SUITES } from "../modelTesting/leaderboard";
import { GROUP_NAMES, OVERRIDE_SPECS } from "../refine/overrideOptions";
import { VARIABLES } from "../refine/phraseKeys";
import { TEMPLATES } from "../refine/writeRules";
import { MODEL_HUB_TABS } from "../utils/modelHub";
import { DETAIL_SECTIONS } from "./detailSections";
import { ROUTING_MODES, systemVendor } from "./ocrTabRules";

// The pages of the refine area, the hub and the testing page: every text they ask for by key.
const SOURCES = import.meta.glob<string>(
  [
    "../refine/*.tsx",
    "../settings/ai/*.ts*",
    "../modelTesting/*.tsx",
    "../refineModels/*.ts*",
    "./*.ts*",
    "!../**/*.test.*",
  ],
  { query: "?raw", import: "default", eager: true },
);

const CALLS = [
  /\bt\(\s*"([\w.]+)"\s*,\s*\{\s*defaultValue:\s*"((?:[^"\\]|\\.)*)"/g,
  /\bt\(\s*"([\w.]+)"\s*,\s*"((?:[^"\\]|\\.)*)"\s*[,)]/g,
];

function lookup(key: string): unknown {
  return key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown> | undefined)?.[part], english);
}

function calledTexts(): [string, string, string][] {
  return Object.entries(SOURCES).flatMap(([file, text]) =>
    CALLS.flatMap((pattern) =>
      [...text.matchAll(pattern)].map(
        ([, key, value]) => [file, key, JSON.parse(`"${value}"`) as string] as [string, string, string],
      ),
    ),
  );
}

function tableTexts(): [string, string][] {
  return [
    ...OVERRIDE_SPECS.flatMap((spec) => [
      [`refine.writeRules.overrides.${spec.key}.label`, spec.label] as [string, string],
      ...(spec.description
        ? [[`refine.writeRules.overrides.${spec.key}.description`, spec.description] as [string, string]]
        : []),
    ]),
    ...Object.entries(GROUP_NAMES).map(
      ([group, name]) => [`refine.writeRules.overrideGroups.${group}`, name] as [string, string],
    ),
    ...TEMPLATES.flatMap(
      (t) =>
        [
          [`refine.writeRules.templates.${t.id}.label`, t.label],
          [`refine.writeRules.templates.${t.id}.description`, t.description],
        ] as [string, string][],
    ),
    ...VARIABLES.flatMap(
      (v) =>
        [
          [`settings.snippets.variables.${v.id}`, v.label],
          [`settings.snippets.variables.${v.id}Description`, v.description],
        ] as [string, string][],
    ),
    ...SUITES.map((s) => [`testing.tabs.${s.labelKey}`, s.label] as [string, string]),
    ...ROUTING_MODES.flatMap(
      ([, key, title, description]) =>
        [
          [`modelHub.ocr.options.${key}.title`, title],
          [`modelHub.ocr.options.${key}.description`, description],
        ] as [string, string][],
    ),
    ...(["mac", "windows", "linux"] as const)
      .map((p) => systemVendor(p))
      .map((v) => [`modelHub.ocr.vendor.${v.key}`, v.text] as [string, string]),
    ...MODEL_HUB_TABS.map((tab) => [tab.key, tab.label] as [string, string]),
    ...ENHANCE_ENGINES.flatMap(
      (e) =>
        [
          [`dictate.enhanceAudio.engine.${e.id}`, e.name],
          [`dictate.enhanceAudio.engine.${e.id}Hint`, e.description],
        ] as [string, string][],
    ),
  ];
}

describe("PageTexts", () => {
  it("finds the pages' keyed texts", () => {
    expect(calledTexts().length).toBeGreaterThan(300);
  });

  it("has every keyed text of the pages in English with the text the page shows", () => {
    const wrong = calledTexts()
      .filter(([, key, value]) => lookup(key) !== value)
      .map(
        ([file, key, value]) => `${file}: ${key} = ${JSON.stringify(value)} (resource ${JSON.stringify(lookup(key))})`,
      );
    expect(wrong).toEqual([]);
  });

  it("has every text of the pages' tables in English", () => {
    const wrong = tableTexts().filter(([key, value]) => lookup(key) !== value);
    expect(wrong).toEqual([]);
  });

  it("names a title for every detail section that has one", () => {
    const titles = Object.values(DETAIL_SECTIONS).flatMap((entry) => (entry.titleKey ? [entry.titleKey] : []));
    expect(titles.filter((key) => typeof lookup(key) !== "string")).toEqual([]);
  });
});
