import { render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, describe, expect, it, vi } from "vitest";
import english from "../locales/en/translation.json";
import { createTranslator, loadLanguage, switchLanguage, type Resource } from "./i18n";
import { INTERFACE_LANGUAGES, languageDirection, resolveLanguage } from "./languages";
import { MarkedText } from "./MarkedText";
import { RECOGNITION_LANGUAGES, recognitionLanguageName, recognitionLanguageSearchText } from "./recognitionLanguages";

const FIXTURE: Resource = {
  storyAudio: { meta: { lines: "{{count}} line", lines_plural: "{{count}} lines" } },
  dictate: {
    watchFolders: {
      status: { missingCount_one: "{{count}} file missing", missingCount_other: "{{count}} files missing" },
    },
  },
  onboarding: { welcome: { features: ["Speak", "Review", "Paste"] } },
  common: { save: "Save", cancel: "Cancel" },
  marked: {
    model: "Download <bold>{{modelName}}</bold> with <code>{{command}}</code> or <mono>{{path}}</mono>.",
  },
};

const GERMAN: Resource = {
  common: { save: "Speichern" },
  storyAudio: { meta: { lines: "{{count}} Zeile", lines_plural: "{{count}} Zeilen" } },
};

// The families by the languages' own plural rules, as their resources write them.
const POLISH: Resource = {
  storyAudio: {
    meta: {
      lines_one: "{{count}} wiersz",
      lines_few: "{{count}} wiersze",
      lines_many: "{{count}} wierszy",
      lines_other: "{{count}} wiersza",
    },
  },
};

const ARABIC: Resource = {
  storyAudio: {
    meta: {
      lines_zero: "لا أسطر ({{count}})",
      lines_one: "سطر واحد ({{count}})",
      lines_two: "سطران ({{count}})",
      lines_few: "{{count}} أسطر",
      lines_many: "{{count}} سطرًا",
      lines_other: "{{count}} سطر",
    },
  },
};

const JAPANESE: Resource = { storyAudio: { meta: { lines_other: "{{count}} 行" } } };

function translator() {
  return createTranslator({
    english: FIXTURE,
    loaders: {
      de: async () => ({ default: GERMAN }),
      pl: async () => POLISH,
      ar: async () => ARABIC,
      ja: async () => JAPANESE,
      cs: async () => ({ common: { save: "Uložit" } }),
    },
  });
}

function keysOf(tree: unknown, prefix = ""): string[] {
  if (typeof tree !== "object" || tree === null || Array.isArray(tree)) return [prefix];
  return Object.entries(tree).flatMap(([key, value]) => keysOf(value, prefix ? `${prefix}.${key}` : key));
}

// English's keys, its "<key>"/"<key>_plural" pairs written as the language's plural categories.
function keysByPluralRules(code: string): string[] {
  const englishKeys = keysOf(english);
  if (code === "en") return englishKeys;
  const families = new Set(englishKeys.filter((k) => k.endsWith("_plural")).map((k) => k.slice(0, -"_plural".length)));
  const categories = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
  return englishKeys.flatMap((key) => {
    if (families.has(key)) return categories.map((category) => `${key}_${category}`);
    return key.endsWith("_plural") && families.has(key.slice(0, -"_plural".length)) ? [] : [key];
  });
}

describe("Translations", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["pt-BR", "pt"],
    ["zh-tw", "zh-TW"],
    ["zh-TW", "zh-TW"],
    ["en-GB", "en"],
    ["ZH", "zh"],
    ["ar_EG", undefined],
    ["sv", undefined],
    ["", undefined],
  ])("resolves %j to %j", (code, expected) => {
    expect(resolveLanguage(code)).toBe(expected);
  });

  it("lists seventeen languages by priority, Arabic alone right to left", () => {
    expect(INTERFACE_LANGUAGES.map((l) => l.code)).toEqual([
      "en",
      "zh",
      "zh-TW",
      "es",
      "fr",
      "de",
      "ja",
      "ko",
      "vi",
      "pl",
      "it",
      "ru",
      "uk",
      "pt",
      "cs",
      "tr",
      "ar",
    ]);
    expect(INTERFACE_LANGUAGES.filter((l) => languageDirection(l.code) === "rtl").map((l) => l.code)).toEqual(["ar"]);
    expect(languageDirection("ar-EG")).toBe("rtl");
  });

  it("sets dir and lang on the document with every language change", async () => {
    const i18n = createTranslator({
      english: FIXTURE,
      loaders: { ar: async () => ({}), de: async () => GERMAN },
    });
    await switchLanguage(i18n, "ar");
    expect([document.documentElement.dir, document.documentElement.lang]).toEqual(["rtl", "ar"]);
    await switchLanguage(i18n, "de");
    expect([document.documentElement.dir, document.documentElement.lang]).toEqual(["ltr", "de"]);
  });

  it.each([
    ["ar", "\u2068Whisper Tiny\u2069 · \u20683\u2069"],
    ["de", "Whisper Tiny · 3"],
    ["en", "Whisper Tiny · 3"],
  ])("isolates inserted values only in a right-to-left language: %s", async (code, shown) => {
    const i18n = createTranslator({
      english: { pair: "{{name}} · {{n}}" },
      loaders: { ar: async () => ({ pair: "{{name}} · {{n}}" }), de: async () => ({ pair: "{{name}} · {{n}}" }) },
    });
    await switchLanguage(i18n, code);
    expect(i18n.t("pair", { name: "Whisper Tiny", n: 3 })).toBe(shown);
  });

  it("starts in English without waiting for any bundle", () => {
    const i18n = translator();
    expect(i18n.language).toBe("en");
    expect(i18n.t("common.save")).toBe("Save");
  });

  it.each([
    ["en", "storyAudio.meta.lines", 1, "1 line"],
    ["en", "storyAudio.meta.lines", 2, "2 lines"],
    ["en", "storyAudio.meta.lines", 0, "0 lines"],
    ["en", "dictate.watchFolders.status.missingCount", 1, "1 file missing"],
    ["en", "dictate.watchFolders.status.missingCount", 2, "2 files missing"],
    ["pl", "storyAudio.meta.lines", 1, "1 wiersz"],
    ["pl", "storyAudio.meta.lines", 3, "3 wiersze"],
    ["pl", "storyAudio.meta.lines", 5, "5 wierszy"],
    ["pl", "storyAudio.meta.lines", 22, "22 wiersze"],
    ["pl", "storyAudio.meta.lines", 1.5, "1.5 wiersza"],
    ["ar", "storyAudio.meta.lines", 0, "لا أسطر (\u20680\u2069)"],
    ["ar", "storyAudio.meta.lines", 1, "سطر واحد (\u20681\u2069)"],
    ["ar", "storyAudio.meta.lines", 2, "سطران (\u20682\u2069)"],
    ["ar", "storyAudio.meta.lines", 3, "\u20683\u2069 أسطر"],
    ["ar", "storyAudio.meta.lines", 11, "\u206811\u2069 سطرًا"],
    ["ar", "storyAudio.meta.lines", 100, "\u2068100\u2069 سطر"],
    ["ja", "storyAudio.meta.lines", 1, "1 行"],
    ["ja", "storyAudio.meta.lines", 7, "7 行"],
    ["cs", "storyAudio.meta.lines", 1, "1 line"],
    ["cs", "storyAudio.meta.lines", 4, "4 lines"],
  ])(
    "counts in %s by its own plural rules, or by the English pair without forms: %s at %d",
    async (code, key, count, shown) => {
      const i18n = translator();
      await switchLanguage(i18n, code);
      expect(i18n.t(key, { count })).toBe(shown);
    },
  );

  it("uses the singular and plural pair of the current language", async () => {
    const i18n = translator();
    await switchLanguage(i18n, "de");
    expect(i18n.t("storyAudio.meta.lines", { count: 1 })).toBe("1 Zeile");
    expect(i18n.t("storyAudio.meta.lines", { count: 5 })).toBe("5 Zeilen");
  });

  it("reads list leaves as lists, with a list default for a missing one", () => {
    const i18n = translator();
    expect(i18n.t("onboarding.welcome.features", { returnObjects: true })).toEqual(["Speak", "Review", "Paste"]);
    expect(i18n.t("onboarding.appearance.features", { returnObjects: true, defaultValue: ["a", "b", "c"] })).toEqual([
      "a",
      "b",
      "c",
    ]);
  });

  it("falls back from the language to English, then to the default, then to the key", async () => {
    const i18n = translator();
    await switchLanguage(i18n, "de");
    expect(i18n.language).toBe("de");
    expect(i18n.t("common.save")).toBe("Speichern");
    expect(i18n.t("common.cancel")).toBe("Cancel");
    expect(i18n.t("appSections.nav.dictate.meetings", { defaultValue: "Meetings" })).toBe("Meetings");
    expect(i18n.t("appSections.nav.dictate.meetings")).toBe("appSections.nav.dictate.meetings");
  });

  it("warns about a language without a bundle and keeps the current one", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const i18n = translator();
    await switchLanguage(i18n, "de");
    expect(await loadLanguage(i18n, "sv")).toBe(false);
    await switchLanguage(i18n, "sv");
    expect(warn).toHaveBeenCalledWith('Missing translation JSON for locale "sv"');
    expect(i18n.language).toBe("de");
  });

  it("inserts placeholder values unescaped, as the pages render plain text", () => {
    expect(translator().t("marked.model", { modelName: "a & <b>", command: "x", path: "y" })).toBe(
      "Download <bold>a & <b></bold> with <code>x</code> or <mono>y</mono>.",
    );
  });

  it.each([
    ["<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"],
    ["<bold>not bold</bold>", "<bold>not bold</bold>"],
    ["Tiny", "Tiny"],
  ])("renders the markers as elements and the value %j as text", (modelName, shown) => {
    const { container } = render(
      <I18nextProvider i18n={translator()}>
        <MarkedText i18nKey="marked.model" values={{ modelName, command: "wim_dax --help", path: "/tmp/a" }} />
      </I18nextProvider>,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelectorAll("strong")).toHaveLength(1);
    expect(container.querySelector("strong")!.textContent).toBe(shown);
    expect([...container.querySelectorAll("code")].map((code) => code.textContent)).toEqual([
      "wim_dax --help",
      "/tmp/a",
    ]);
    expect(container.textContent).toBe(`Download ${shown} with wim_dax --help or /tmp/a.`);
  });

  it("gives the sixteen other languages English's key set, each in a bundle of its own", async () => {
    const bundles = import.meta.glob<{ default: Resource }>("../locales/*/translation.json");
    const codes = Object.keys(bundles)
      .map((path) => path.split("/").at(-2))
      .sort();
    expect(codes).toEqual(INTERFACE_LANGUAGES.map((l) => l.code).sort());
    for (const [path, load] of Object.entries(bundles)) {
      const code = path.split("/").at(-2)!;
      expect(keysOf((await load()).default).sort(), path).toEqual(keysByPluralRules(code).sort());
    }
    const i18n = createTranslator();
    expect(i18n.hasResourceBundle("fr", "translation")).toBe(false);
    expect(await loadLanguage(i18n, "fr")).toBe(true);
    expect(i18n.hasResourceBundle("fr", "translation")).toBe(true);
  });

  it("offers 102 recognition languages named in the interface language", () => {
    expect(RECOGNITION_LANGUAGES).toHaveLength(102);
    expect(RECOGNITION_LANGUAGES[0]).toEqual({ value: "auto", label: "Auto Detect" });
    expect(RECOGNITION_LANGUAGES.at(-1)).toEqual({ value: "su", label: "Sundanese" });
    expect(new Set(RECOGNITION_LANGUAGES.map((l) => l.value)).size).toBe(102);
    const entry = (value: string) => RECOGNITION_LANGUAGES.find((l) => l.value === value)!;
    expect(recognitionLanguageName(entry("auto"), "de")).toBe("Auto Detect");
    expect(recognitionLanguageName(entry("de"), "de")).toBe("Deutsch");
    expect(recognitionLanguageName(entry("de"), "sv")).toBe("German");
    expect(recognitionLanguageName(entry("jw"), "en")).toBe("Javanese");
    expect(recognitionLanguageSearchText(entry("fr"), "de")).toBe("französisch french fr");
  });
});
