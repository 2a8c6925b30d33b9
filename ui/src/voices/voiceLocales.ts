// Language, accent, flag and language-name rules for voice locales.

const REGION_NAMES: Record<string, string> = {
  AU: "Australian",
  BR: "Brazilian",
  CA: "Canadian",
  CN: "Chinese",
  DE: "German",
  ES: "Spanish",
  FR: "French",
  GB: "British",
  HK: "Hong Kong",
  IN: "Indian",
  IT: "Italian",
  JP: "Japanese",
  KR: "Korean",
  MX: "Mexican",
  NL: "Dutch",
  PT: "Portuguese",
  SG: "Singapore",
  TW: "Taiwanese",
  US: "US",
};

const DEFAULT_REGIONS: Record<string, string> = {
  ar: "SA",
  be: "BY",
  bg: "BG",
  bn: "BD",
  cs: "CZ",
  da: "DK",
  de: "DE",
  el: "GR",
  en: "US",
  es: "ES",
  et: "EE",
  fa: "IR",
  fi: "FI",
  fr: "FR",
  he: "IL",
  hi: "IN",
  hr: "HR",
  hu: "HU",
  id: "ID",
  it: "IT",
  ja: "JP",
  ka: "GE",
  kk: "KZ",
  kn: "IN",
  ko: "KR",
  lt: "LT",
  lv: "LV",
  ms: "MY",
  nl: "NL",
  no: "NO",
  pl: "PL",
  pt: "PT",
  ro: "RO",
  ru: "RU",
  sk: "SK",
  sl: "SI",
  sv: "SE",
  sw: "KE",
  ta: "IN",
  te: "IN",
  th: "TH",
  tr: "TR",
  uk: "UA",
  ur: "PK",
  vi: "VN",
  zh: "CN",
  "zh-cn": "CN",
  "zh-hans": "CN",
  "zh-hant": "TW",
  "zh-hk": "HK",
  "zh-tw": "TW",
};

const SPECIAL_LANGUAGE_NAMES: Record<string, string> = {
  mul: "Multiple languages",
  multiple: "Multiple languages",
  "zh-tw": "Chinese (Taiwan)",
  "zh-hant": "Chinese (Taiwan)",
  "zh-hant-tw": "Chinese (Taiwan)",
  "zh-cn": "Chinese (Simplified)",
  "zh-hans": "Chinese (Simplified)",
  "zh-hk": "Chinese (Hong Kong)",
};

const GLOBE = "🌐";

export function isMultiple(code: string): boolean {
  const lower = code.toLowerCase();
  return lower === "mul" || lower === "multiple";
}

export function localeParts(locale: string): string[] {
  return locale
    .split(/[/,+&]/)
    .map((part) => part.trim())
    .filter((part) => part.length > 0);
}

export function baseLanguage(code: string): string {
  return code.split(/[-_]/)[0].toLowerCase();
}

/** The first segment after the language that is exactly two letters, upper-cased. */
export function regionOf(locale: string): string | null {
  const region = locale
    .split(/[-_]/)
    .slice(1)
    .find((segment) => /^[A-Za-z]{2}$/.test(segment));
  return region ? region.toUpperCase() : null;
}

export function languageOfLocale(locale: string | null): string | null {
  if (!locale) return null;
  const parts = localeParts(locale);
  if (parts.length === 0) return null;
  if (parts.length === 1) return baseLanguage(parts[0]);
  return parts.map((part) => part.toLowerCase()).join("/");
}

const cachedNames = new Map<string, string | null>();

function cached(key: string, compute: () => string | null): string | null {
  if (!cachedNames.has(key)) cachedNames.set(key, compute());
  return cachedNames.get(key) ?? null;
}

function displayName(type: "language" | "region", code: string): string | null {
  return cached(`${type}:${code}`, () => {
    try {
      const name = new Intl.DisplayNames(["en"], { type, fallback: "none" }).of(code);
      return name && name.toLowerCase() !== code.toLowerCase() ? name : null;
    } catch {
      return null;
    }
  });
}

export function accentOfLocale(locale: string | null): string | null {
  if (!locale || localeParts(locale).length !== 1) return null;
  const region = regionOf(locale);
  if (!region) return null;
  return REGION_NAMES[region] ?? displayName("region", region) ?? region;
}

function flag(region: string): string {
  return [...region.toUpperCase()].map((letter) => String.fromCodePoint(0x1f1e6 + letter.charCodeAt(0) - 65)).join("");
}

function defaultRegion(code: string): string | undefined {
  return DEFAULT_REGIONS[code.toLowerCase()] ?? DEFAULT_REGIONS[baseLanguage(code)];
}

function singleLocaleFlags(locale: string): string {
  const language = baseLanguage(locale);
  const own = regionOf(locale);
  if (language === "zh" && (own === "TW" || own === "HK")) return flag(own);
  const home = DEFAULT_REGIONS[language];
  const flags = [home, own].filter((region, i, all): region is string => !!region && all.indexOf(region) === i);
  return flags.map(flag).join("");
}

export function flagText(locale: string | null): string {
  if (!locale) return "";
  const parts = localeParts(locale);
  if (parts.length === 1) return isMultiple(parts[0]) ? GLOBE : singleLocaleFlags(parts[0]);
  const flags = parts.map((part) => {
    if (isMultiple(part)) return GLOBE;
    const region = regionOf(part) ?? defaultRegion(part);
    return region ? flag(region) : "";
  });
  return [...new Set(flags.filter((text) => text.length > 0))].join("");
}

export function languageName(code: string): string {
  const lower = code.toLowerCase();
  return (
    SPECIAL_LANGUAGE_NAMES[lower] ??
    displayName("language", lower) ??
    displayName("language", baseLanguage(lower)) ??
    code.toUpperCase()
  );
}

export function languageNames(language: string): string {
  const names = language.split("/").map(languageName);
  return names.length === 2 ? names.join(" & ") : names.join(", ");
}
