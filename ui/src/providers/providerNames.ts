// Which badge and which name belong to a provider id and a model name.
import {
  ENGINE_PROVIDERS,
  HOSTING_IDS,
  NAME_KEYWORDS,
  PROVIDER_BRANDS,
  PROVIDER_DISPLAY_NAMES,
} from "./providerTables";

// Keywords bucketed by their first two characters, so a name is scanned once instead of once
// per keyword; the lowest keyword index found wins. Every keyword starts with two ASCII
// characters, so a pair outside ASCII can start none.
const pairKey = (text: string, at: number) => {
  const first = text.charCodeAt(at);
  const second = text.charCodeAt(at + 1);
  return first < 128 && second < 128 ? first * 128 + second : -1;
};
const KEYWORD_BUCKETS: ([string, number][] | undefined)[] = new Array(128 * 128);
NAME_KEYWORDS.forEach(([keyword], index) => {
  const head = pairKey(keyword, 0);
  (KEYWORD_BUCKETS[head] ??= []).push([keyword, index]);
});

export function guessProviderFromName(name: string | null | undefined): string | undefined {
  if (!name) return undefined;
  const lower = name.toLowerCase();
  let best = NAME_KEYWORDS.length;
  for (let i = 0; i + 1 < lower.length; i++) {
    const key = pairKey(lower, i);
    const bucket = key < 0 ? undefined : KEYWORD_BUCKETS[key];
    if (!bucket) continue;
    for (const [keyword, index] of bucket) {
      if (index < best && lower.startsWith(keyword, i)) best = index;
    }
    if (best === 0) break;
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
