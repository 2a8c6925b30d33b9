// Where the passage being read sits on a rendered PDF page: the page the reading position points
// to, and the first run of page words that matches the unit's opening words.
import type { ReaderRenderedPage, ReaderRenderedWord } from "../bindings/types";

/** Lower case, keeping digits, a to z and letters from U+00C0 upward. */
export function normaliseWord(word: string): string {
  let kept = "";
  for (const char of word.toLowerCase()) {
    if ((char >= "0" && char <= "9") || (char >= "a" && char <= "z") || char.codePointAt(0)! >= 0xc0) kept += char;
  }
  return kept;
}

/** The page the reading position points to: the same share of the pages as of the units. */
export function hintedPage(unitIndex: number, unitCount: number, pageCount: number): number {
  if (pageCount <= 0) return 0;
  const fraction = unitCount > 1 ? unitIndex / (unitCount - 1) : 0;
  return Math.min(pageCount - 1, Math.max(0, Math.round(fraction * (pageCount - 1))));
}

/** Page indexes from the hinted one outwards, the higher neighbour before the lower. */
export function searchOrder(hinted: number, pageCount: number): number[] {
  const order = [hinted];
  for (let distance = 1; order.length < pageCount; distance++) {
    if (hinted + distance < pageCount) order.push(hinted + distance);
    if (hinted - distance >= 0) order.push(hinted - distance);
    if (hinted + distance >= pageCount && hinted - distance < 0) break;
  }
  return order;
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface Passage {
  pageIndex: number;
  box: Box;
  words: ReaderRenderedWord[];
}

const boundingBox = (words: ReaderRenderedWord[]): Box => ({
  x0: Math.min(...words.map((word) => word.x0)),
  y0: Math.min(...words.map((word) => word.y0)),
  x1: Math.max(...words.map((word) => word.x1)),
  y1: Math.max(...words.map((word) => word.y1)),
});

/** The passage of `unitText` on the first page (in search order) whose words match its start. */
export function findPassage(
  unitText: string,
  pages: ReadonlyMap<number, ReaderRenderedPage>,
  hinted: number,
  pageCount: number,
): Passage | null {
  const unit = unitText.split(/\s+/).map(normaliseWord).filter(Boolean);
  const n = unit.length;
  if (n === 0) return null;
  const k = Math.min(4, n);
  const needed = Math.max(2, Math.ceil(0.6 * k));
  for (const index of searchOrder(hinted, pageCount)) {
    const page = pages.get(index);
    if (!page) continue;
    const words = page.words.filter((word) => normaliseWord(word.text));
    const keys = words.map((word) => normaliseWord(word.text));
    for (let at = 0; at < keys.length; at++) {
      let matched = 0;
      for (let i = 0; i < k; i++) if (keys[at + i] === unit[i]) matched++;
      if (matched < needed) continue;
      const passage = words.slice(at, at + n);
      return { pageIndex: index, box: boundingBox(passage), words: passage };
    }
  }
  return null;
}

/** A box in page points as percentages of the page, for laying it over the picture. */
export function boxStyle(box: Box, page: Pick<ReaderRenderedPage, "width" | "height">) {
  const width = page.width || 1;
  const height = page.height || 1;
  return {
    left: `${(box.x0 / width) * 100}%`,
    top: `${(box.y0 / height) * 100}%`,
    width: `${((box.x1 - box.x0) / width) * 100}%`,
    height: `${((box.y1 - box.y0) / height) * 100}%`,
  };
}
