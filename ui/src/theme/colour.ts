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

function luminance(colour: string): number {
  const channel = (part: number) => {
    const value = part / 255;
    return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
  };
  const [r, g, b] = parse(colour).map(channel);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// The contrast ratio of two opaque colours, from 1 to 21 (an alpha is ignored).
export function contrast(one: string, other: string): number {
  const [light, dark] = [luminance(one), luminance(other)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}
