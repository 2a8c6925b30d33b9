// Hex colour arithmetic for the values derived from a theme's principal colours.

type Rgba = [number, number, number, number];

function parse(hex: string): Rgba {
  let digits = hex.replace("#", "");
  if (digits.length <= 4) digits = [...digits].map((d) => d + d).join("");
  const value = (i: number) => parseInt(digits.slice(i, i + 2), 16);
  return [value(0), value(2), value(4), digits.length === 8 ? value(6) : 255];
}

function format(rgba: Rgba): string {
  const [r, g, b, a] = rgba.map((part) => Math.round(part).toString(16).padStart(2, "0"));
  return `#${r}${g}${b}${a === "ff" ? "" : a}`;
}

// `weight` of `other` mixed into `colour`.
export function mix(colour: string, other: string, weight: number): string {
  const a = parse(colour);
  const b = parse(other);
  return format(a.map((part, i) => part + (b[i] - part) * weight) as Rgba);
}

// The colour with the given opacity (0 to 255), whatever opacity it had.
export function withAlpha(colour: string, alpha: number): string {
  const [r, g, b] = parse(colour);
  return format([r, g, b, alpha]);
}
