// The languages speech recognition can be asked for, in the order the pickers list them.

import { resolveLanguage } from "./languages";

export interface RecognitionLanguage {
  value: string;
  label: string;
}

const ENTRIES =
  "auto:Auto Detect|en:English|zh-Hans:Simplified Chinese|zh-Hant:Traditional Chinese|" +
  "yue:Cantonese|de:German|es:Spanish|ru:Russian|ko:Korean|fr:French|ja:Japanese|" +
  "pt:Portuguese|tr:Turkish|pl:Polish|ca:Catalan|nl:Dutch|ar:Arabic|sv:Swedish|it:Italian|" +
  "id:Indonesian|hi:Hindi|fi:Finnish|vi:Vietnamese|he:Hebrew|uk:Ukrainian|el:Greek|ms:Malay|" +
  "cs:Czech|ro:Romanian|da:Danish|hu:Hungarian|ta:Tamil|no:Norwegian|th:Thai|ur:Urdu|" +
  "hr:Croatian|bg:Bulgarian|lt:Lithuanian|la:Latin|mi:Maori|ml:Malayalam|cy:Welsh|sk:Slovak|" +
  "te:Telugu|fa:Persian|lv:Latvian|bn:Bengali|sr:Serbian|az:Azerbaijani|sl:Slovenian|" +
  "kn:Kannada|et:Estonian|mk:Macedonian|br:Breton|eu:Basque|is:Icelandic|hy:Armenian|" +
  "ne:Nepali|mn:Mongolian|bs:Bosnian|kk:Kazakh|sq:Albanian|sw:Swahili|gl:Galician|" +
  "mr:Marathi|pa:Punjabi|si:Sinhala|km:Khmer|sn:Shona|yo:Yoruba|so:Somali|af:Afrikaans|" +
  "oc:Occitan|ka:Georgian|be:Belarusian|tg:Tajik|sd:Sindhi|gu:Gujarati|am:Amharic|" +
  "yi:Yiddish|lo:Lao|uz:Uzbek|fo:Faroese|ht:Haitian Creole|ps:Pashto|tk:Turkmen|" +
  "nn:Nynorsk|mt:Maltese|sa:Sanskrit|lb:Luxembourgish|my:Myanmar|bo:Tibetan|tl:Tagalog|" +
  "mg:Malagasy|as:Assamese|tt:Tatar|haw:Hawaiian|ln:Lingala|ha:Hausa|ba:Bashkir|" +
  "jw:Javanese|su:Sundanese";

export const RECOGNITION_LANGUAGES: readonly RecognitionLanguage[] = ENTRIES.split("|").map((entry) => {
  const [value, label] = entry.split(":");
  return { value, label };
});

// Codes the platform's language names know under another form.
const NAME_CODES: Record<string, string> = { jw: "jv", no: "nb" };

export function recognitionLanguageName(entry: RecognitionLanguage, interfaceLanguage: string) {
  if (entry.value === "auto") return entry.label;
  const code = NAME_CODES[entry.value] ?? entry.value;
  let name: string | undefined;
  try {
    const names = new Intl.DisplayNames([resolveLanguage(interfaceLanguage) ?? "en"], {
      type: "language",
    });
    name = names.of(code);
  } catch {
    name = undefined;
  }
  return !name || name === code ? entry.label : name;
}

export function recognitionLanguageSearchText(entry: RecognitionLanguage, interfaceLanguage: string) {
  return [recognitionLanguageName(entry, interfaceLanguage), entry.label, entry.value].join(" ").toLowerCase();
}
