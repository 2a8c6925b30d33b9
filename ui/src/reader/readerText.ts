// A document's section texts as the Reader shows and reads them: cleaned of extraction noise,
// titled, and cut into playback units of at most 480 characters.

export const UNIT_LIMIT = 480;

// Without white space, dots, hyphens, underscores and bullets: nothing, or one to three x.
const isNoise = (line: string) => /^(x{1,3})?$/i.test(line.replace(/[\s.\-_•·*]/g, ""));

export function cleanSectionText(text: string): string {
  return text
    .split(/\n\s*\n/)
    .map((paragraph) => {
      let joined = "";
      for (const line of paragraph.split("\n").map((part) => part.trim())) {
        if (!line || isNoise(line)) continue;
        if (!joined) joined = line;
        else if (/(^|[^-])-$/.test(joined)) joined = `${joined.slice(0, -1)}${line}`;
        else joined = `${joined} ${line}`;
      }
      return joined;
    })
    .filter(Boolean)
    .join("\n\n");
}

const TITLE_LENGTH = 80;

export function sectionTitle(cleaned: string, number: number): string {
  const line = cleaned
    .split("\n")
    .map((part) => part.trim())
    .find((part) => part.length >= 3 && !isNoise(part));
  if (!line) return `Section ${number}`;
  return line.length > TITLE_LENGTH ? `${line.slice(0, TITLE_LENGTH)}…` : line;
}

const SENTENCE = /[^.!?…]*[.!?…]+["'”’)\]]*\s*|[^.!?…]+$/g;

// Adds `pieces` to chunks joined by a blank while they stay within the limit.
function pack(pieces: string[], chunks: string[]) {
  let current = "";
  const close = () => {
    if (current) chunks.push(current);
    current = "";
  };
  for (const piece of pieces) {
    if (piece.length > UNIT_LIMIT) {
      close();
      const words = piece.split(" ");
      if (words.length === 1) {
        for (let at = 0; at < piece.length; at += UNIT_LIMIT) chunks.push(piece.slice(at, at + UNIT_LIMIT));
      } else pack(words, chunks);
      continue;
    }
    const joined = current ? `${current} ${piece}` : piece;
    if (joined.length <= UNIT_LIMIT) current = joined;
    else {
      close();
      current = piece;
    }
  }
  close();
}

/** The chunks of one paragraph, white space collapsed. */
export function paragraphChunks(paragraph: string): string[] {
  const text = paragraph.replace(/\s+/g, " ").trim();
  if (!text) return [];
  if (text.length <= UNIT_LIMIT) return [text];
  const sentences = (text.match(SENTENCE) ?? []).map((sentence) => sentence.trim()).filter(Boolean);
  const chunks: string[] = [];
  pack(sentences, chunks);
  return chunks;
}

export interface ReaderUnit {
  id: string;
  text: string;
  sectionIndex: number;
  paragraphIndex: number;
}

export function sectionUnits(cleaned: string, sectionIndex: number): ReaderUnit[] {
  const units: ReaderUnit[] = [];
  let paragraphIndex = 0;
  for (const paragraph of cleaned.split(/\n\s*\n/)) {
    const chunks = paragraphChunks(paragraph);
    if (chunks.length === 0) continue;
    chunks.forEach((text, chunk) =>
      units.push({ id: `s${sectionIndex}-p${paragraphIndex}-c${chunk}`, text, sectionIndex, paragraphIndex }),
    );
    paragraphIndex += 1;
  }
  return units;
}
