// The interface languages, in the picker's order, and how a language code maps onto them.

export interface InterfaceLanguage {
  code: string;
  name: string;
  nativeName: string;
  priority: number;
  direction: "ltr" | "rtl";
}

const language = (
  code: string,
  name: string,
  nativeName: string,
  priority: number,
  direction: "ltr" | "rtl" = "ltr",
): InterfaceLanguage => ({ code, name, nativeName, priority, direction });

export const INTERFACE_LANGUAGES: readonly InterfaceLanguage[] = [
  language("en", "English", "English", 1),
  language("zh", "Simplified Chinese", "简体中文", 2),
  language("zh-TW", "Traditional Chinese", "繁體中文", 3),
  language("es", "Spanish", "Español", 4),
  language("fr", "French", "Français", 5),
  language("de", "German", "Deutsch", 6),
  language("ja", "Japanese", "日本語", 7),
  language("ko", "Korean", "한국어", 8),
  language("vi", "Vietnamese", "Tiếng Việt", 9),
  language("pl", "Polish", "Polski", 10),
  language("it", "Italian", "Italiano", 11),
  language("ru", "Russian", "Русский", 12),
  language("uk", "Ukrainian", "Українська", 13),
  language("pt", "Portuguese", "Português", 14),
  language("cs", "Czech", "Čeština", 15),
  language("tr", "Turkish", "Türkçe", 16),
  language("ar", "Arabic", "العربية", 17, "rtl"),
];

const baseOf = (code: string) => code.split("-")[0];

// The whole code first, then its part before the first "-"; none for a language we lack.
export function resolveLanguage(code: string | null | undefined): string | undefined {
  const wanted = (code ?? "").trim().toLowerCase();
  if (!wanted) return undefined;
  const exact = INTERFACE_LANGUAGES.find((entry) => entry.code.toLowerCase() === wanted);
  if (exact) return exact.code;
  const base = baseOf(wanted);
  return INTERFACE_LANGUAGES.find((entry) => entry.code.toLowerCase() === base)?.code;
}

export function languageDirection(code: string): "ltr" | "rtl" {
  const base = baseOf(code).toLowerCase();
  return INTERFACE_LANGUAGES.find((entry) => entry.code === base)?.direction ?? "ltr";
}

export function applyDirectionAndLanguage(code: string) {
  document.documentElement.dir = languageDirection(code);
  document.documentElement.lang = code;
}
