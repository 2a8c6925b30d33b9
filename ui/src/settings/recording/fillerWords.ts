/** The words of the filler list text, split at line breaks and commas; null keeps the defaults. */
export function parseFillerWords(text: string): string[] | null {
  const words = text
    .split(/[\n,]/)
    .map((w) => w.trim())
    .filter(Boolean);
  return words.length > 0 ? words : null;
}
