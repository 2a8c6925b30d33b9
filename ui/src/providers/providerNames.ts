// Which badge and which name belong to a provider id and a model name.
import {
  ENGINE_PROVIDERS,
  HOSTING_IDS,
  NAME_KEYWORDS,
  PROVIDER_BRANDS,
  PROVIDER_DISPLAY_NAMES,
} from "./providerTables";

// One alternation in keyword order: at each position the first keyword that matches there is the
// lowest-numbered one, so the smallest number over all match positions is the winner.
const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const KEYWORD_PATTERN = new RegExp(NAME_KEYWORDS.map(([keyword]) => escape(keyword)).join("|"), "g");
const KEYWORD_INDEX = new Map(NAME_KEYWORDS.map(([keyword], index) => [keyword, index]));

export function guessProviderFromName(name: string | null | undefined): string | undefined {
  if (!name) return undefined;
  const lower = name.toLowerCase();
  let best = NAME_KEYWORDS.length;
  KEYWORD_PATTERN.lastIndex = 0;
  for (let match = KEYWORD_PATTERN.exec(lower); match; match = KEYWORD_PATTERN.exec(lower)) {
    best = Math.min(best, KEYWORD_INDEX.get(match[0])!);
    if (best === 0) break;
    // Keywords may overlap: look again from the next character.
    KEYWORD_PATTERN.lastIndex = match.index + 1;
  }
  return best < NAME_KEYWORDS.length ? NAME_KEYWORDS[best][1] : undefined;
}

export function brandOf(providerId: string): string | undefined {
  return PROVIDER_BRANDS.get(providerId);
}

/** The provider whose badge to draw: a name's guess beats a hosting or unbranded id. */
export function resolveIconProvider(
  modelName: string | null | undefined,
  providerId: string | null | undefined,
): string {
  const id = (providerId ?? "").trim();
  const guess = guessProviderFromName(modelName);
  if (guess && (HOSTING_IDS.has(id) || brandOf(id) === undefined)) return guess;
  if (guess && id !== "" && brandOf(id) === "generic") return guess;
  return id || guess || "generic";
}

export function providerForEngine(engineType: string): string {
  return ENGINE_PROVIDERS[engineType] ?? "";
}

export function providerDisplayName(providerId: string): string {
  return PROVIDER_DISPLAY_NAMES[providerId] ?? providerId.replace(/_/g, " ");
}
