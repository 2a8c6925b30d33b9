// The translation loader every page starts with: English at once, the other languages as
// separate bundles when they are first needed.

import i18next, { type FormatFunction, type i18n as I18n, type PostProcessorModule } from "i18next";
import { initReactI18next } from "react-i18next";
import english from "../locales/en/translation.json";
import { applyDirectionAndLanguage, languageDirection } from "./languages";

export type Resource = Record<string, unknown>;
type ResourceLoader = () => Promise<{ default: Resource } | Resource>;

// English is in the page's own bundle; every other language is a bundle of its own.
const bundled = import.meta.glob<Resource>(["../locales/*/translation.json", "!../locales/en/translation.json"]);

// A language's own plural forms, "<key>_<category>" by its plural rules, are found by i18next
// itself. English writes a pair instead: "<key>" serves a count of one and "<key>_plural" every
// other count; the pair also serves a language that has no forms of its own for that key.
const pluralPair: PostProcessorModule = {
  type: "postProcessor",
  name: "pluralPair",
  process(value, keys, options, translator) {
    const count = options?.count;
    const key = Array.isArray(keys) ? keys[0] : keys;
    if (typeof count !== "number" || typeof key !== "string") return value;
    const language = options?.lng ?? translator.language;
    const ownForm = `${key}_${new Intl.PluralRules(language).select(count)}`;
    if (translator.exists(ownForm, { ...options, lng: language, fallbackLng: false })) return value;
    if (count === 1) return value;
    const plural = `${key}_plural`;
    if (!translator.exists(plural, options)) return value;
    return translator.translate(plural, { ...options, applyPostProcessor: false }) as string;
  },
};

// In a right-to-left sentence an inserted value (a number, a model's Latin name, a path) is
// isolated, as <bdi> isolates it, so that it keeps its own order among the sentence's words.
const isolateInRightToLeft: FormatFunction = (value, _format, language) => {
  const inserted = typeof value === "string" || typeof value === "number";
  return inserted && language && languageDirection(language) === "rtl" ? `\u2068${value}\u2069` : value;
};

export interface TranslatorOptions {
  english?: Resource;
  // By language code; the build's bundles unless a test gives its own.
  loaders?: Record<string, ResourceLoader>;
}

const loaderTables = new WeakMap<I18n, Record<string, ResourceLoader>>();

function bundledLoaders(): Record<string, ResourceLoader> {
  return Object.fromEntries(Object.entries(bundled).map(([path, load]) => [path.split("/").at(-2)!, load]));
}

export function createTranslator(options: TranslatorOptions = {}): I18n {
  const instance = i18next.createInstance();
  loaderTables.set(instance, options.loaders ?? bundledLoaders());
  instance.on("languageChanged", applyDirectionAndLanguage);
  void instance
    .use(pluralPair)
    .use(initReactI18next)
    .init({
      initAsync: false,
      lng: "en",
      fallbackLng: "en",
      resources: { en: { translation: options.english ?? english } },
      interpolation: { escapeValue: false, format: isolateInRightToLeft, alwaysFormat: true },
      postProcess: ["pluralPair"],
      react: { useSuspense: false },
    });
  return instance;
}

// Makes the language's texts available; a language without a bundle stays unavailable.
export async function loadLanguage(instance: I18n, code: string): Promise<boolean> {
  if (instance.hasResourceBundle(code, "translation")) return true;
  const load = loaderTables.get(instance)?.[code];
  if (!load) {
    console.warn(`Missing translation JSON for locale "${code}"`);
    return false;
  }
  const loaded = await load();
  const resource = ("default" in loaded ? loaded.default : loaded) as Resource;
  instance.addResourceBundle(code, "translation", resource, true, true);
  return true;
}

export async function switchLanguage(instance: I18n, code: string) {
  if (await loadLanguage(instance, code)) await instance.changeLanguage(code);
}
