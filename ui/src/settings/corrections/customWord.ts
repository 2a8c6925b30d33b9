const MAX_WORD_LENGTH = 50;

/** The word that the typed text adds, or null when it adds nothing. */
export function customWordOf(typed: string): string | null {
  const word = typed.trim().replace(/[<>"'&]/g, "");
  if (!word || /\s/.test(word) || word.length > MAX_WORD_LENGTH) return null;
  return word;
}

/** Whether the add button may be pressed for the text as typed. */
export function canPressAdd(typed: string): boolean {
  const trimmed = typed.trim();
  return trimmed.length > 0 && trimmed.length <= MAX_WORD_LENGTH && !/\s/.test(typed);
}
