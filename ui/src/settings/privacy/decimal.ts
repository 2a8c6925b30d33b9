/** The decimal integer at the start of the text, as number fields read it; null for anything else. */
export function parseDecimal(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

export const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));
