// Ordering and splitting model lists the same way on every page.

export type ModelSortKey = "best_match" | "alphabetical" | "test_score";
export type ModelListMode = "downloaded" | "available";

export interface ModelAccessors<M> {
  label: (model: M) => string;
  active?: (model: M) => boolean;
  inProgress?: (model: M) => boolean;
  installed?: (model: M) => boolean;
  runnable?: (model: M) => boolean;
  recommended?: (model: M) => boolean;
  gated?: (model: M) => boolean;
  blocked?: (model: M) => boolean;
  rank?: (model: M) => number | null | undefined;
  latencyMs?: (model: M) => number | null | undefined;
  sizeMb?: (model: M) => number | null | undefined;
  providerRank?: (model: M) => number | null | undefined;
  updatedAt?: (model: M) => number | null | undefined;
}

const LAST = Number.MAX_SAFE_INTEGER;

const numberOf = (value: number | null | undefined) =>
  typeof value === "number" && Number.isFinite(value) ? value : LAST;

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

function tier<M>(model: M, mode: string, a: ModelAccessors<M>): number {
  const flag = (get?: (m: M) => boolean) => get?.(model) === true;
  if (flag(a.active)) return 0;
  if (flag(a.inProgress)) return 1;
  if (mode === "downloaded") {
    if (!flag(a.installed)) return 4;
    return a.runnable?.(model) === false ? 3 : 2;
  }
  if (flag(a.recommended)) return 2;
  if (numberOf(a.rank?.(model)) !== LAST) return 3;
  if (flag(a.gated)) return 5;
  if (flag(a.blocked)) return 6;
  return 4;
}

function byLabel<M>(x: M, y: M, a: ModelAccessors<M>) {
  return collator.compare(a.label(x).toLowerCase(), a.label(y).toLowerCase());
}

function byNumbers<M>(x: M, y: M, getters: (((m: M) => number | null | undefined) | undefined)[]) {
  for (const get of getters) {
    const difference = numberOf(get?.(x)) - numberOf(get?.(y));
    if (difference !== 0) return difference;
  }
  return 0;
}

function compareByKey<M>(x: M, y: M, key: string, a: ModelAccessors<M>): number {
  if (key === "alphabetical") return byLabel(x, y, a);
  if (key === "test_score") return byNumbers(x, y, [a.rank]) || byLabel(x, y, a);
  const recommended = Number(a.recommended?.(y) === true) - Number(a.recommended?.(x) === true);
  return recommended || byNumbers(x, y, [a.rank, a.latencyMs, a.sizeMb, a.providerRank]) || byLabel(x, y, a);
}

/** A sorted copy: the active model first, then tiers under "best_match", then the key. */
export function sortModelList<M>(
  models: readonly M[],
  mode: string,
  sortKey: string,
  accessors: ModelAccessors<M>,
): M[] {
  const active = (m: M) => Number(accessors.active?.(m) === true);
  return [...models].sort((x, y) => {
    const first = active(y) - active(x);
    if (first !== 0) return first;
    if (sortKey === "best_match") {
      const tiers = tier(x, mode, accessors) - tier(y, mode, accessors);
      if (tiers !== 0) return tiers;
    }
    return compareByKey(x, y, sortKey, accessors);
  });
}

export function splitDownloaded<M>(models: readonly M[], isDownloaded: (model: M) => boolean) {
  const downloadedModels: M[] = [];
  const availableModels: M[] = [];
  for (const model of models) (isDownloaded(model) ? downloadedModels : availableModels).push(model);
  return { downloadedModels, availableModels };
}
