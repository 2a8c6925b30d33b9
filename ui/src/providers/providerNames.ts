// Which badge and which name belong to a provider id and a model name.
import {
  ENGINE_PROVIDERS,
  HOSTING_IDS,
  NAME_KEYWORDS,
  PROVIDER_BRANDS,
  PROVIDER_DISPLAY_NAMES,
} from "./providerTables";

// Keywords bucketed by their first two characters, so a name is scanned once
// instead of once per keyword; the lowest keyword index found wins.
const KEYWORD_BUCKETS = new Map<string, [string, number][]>();
NAME_KEYWORDS.forEach(([keyword], index) => {
  const head = keyword.slice(0, 2);
  const bucket = KEYWORD_BUCKETS.get(head) ?? [];
  bucket.push([keyword, index]);
  KEYWORD_BUCKETS.set(head, bucket);
});

export function guessProviderFromName(name: string | null | undefined): string | undefined {
  if (!name) return undefined;
  const lower = name.toLowerCase();
  let best = NAME_KEYWORDS.length;
  for (let i = 0; i + 1 < lower.length; i++) {
    const bucket = KEYWORD_BUCKETS.get(lower.slice(i, i + 2));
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
