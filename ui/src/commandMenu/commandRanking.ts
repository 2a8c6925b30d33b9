// Ranks menu items against a query: a title starting with it first, then a word starting with
// it, then the query anywhere, then its letters in order.

export interface Rankable {
  group: string;
  title: string;
  keywords?: readonly string[];
}

function score(item: Rankable, query: string): number {
  const title = item.title.toLowerCase();
  const text = [item.group, item.title, ...(item.keywords ?? [])].join(" ").toLowerCase();
  if (title.startsWith(query)) return 4;
  if (text.split(/[\s\-_.,]+/).some((word) => word.startsWith(query))) return 3;
  if (text.includes(query)) return 2;
  let at = 0;
  for (const letter of text) {
    if (letter === query[at]) at++;
    if (at === query.length) return 1;
  }
  return 0;
}

/** The items that match, best first; equal scores keep the items' own order. */
export function rankCommands<T extends Rankable>(items: readonly T[], query: string): T[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return [...items];
  return items
    .map((item, index) => ({ item, index, score: score(item, wanted) }))
    .filter((row) => row.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .map((row) => row.item);
}

/** Runs of items under their group, groups in the order they first appear. */
export function groupCommands<T extends Rankable>(items: readonly T[]): { group: string; items: T[] }[] {
  const groups = new Map<string, T[]>();
  for (const item of items) {
    const list = groups.get(item.group) ?? [];
    list.push(item);
    groups.set(item.group, list);
  }
  return Array.from(groups, ([group, list]) => ({ group, items: list }));
}
