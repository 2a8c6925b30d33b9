// Names, initials and tints for applications known only by their bundle id.

/**
 * A readable name from a bundle id: its last part with separators turned
 * into blanks ("com.microsoft.VSCode" → "VSCode", "com.example.my_app" → "my app").
 * Leading domain and maker parts ("com", "apple", …) are never the last part
 * when more parts follow, so taking the last part already drops them.
 */
export function appDisplayName(bundleId: string): string {
  const parts = bundleId.trim().split(".");
  return parts[parts.length - 1]
    .replace(/[-_]+/g, " ")
    .replace(/([a-z])([A-Z])/g, "$1 $2")
    .replace(/\s+/g, " ")
    .trim();
}

export function monogramInitials(name: string, bundleId: string): string {
  const source = name.trim() || bundleId.trim();
  const initials = source
    .split(/[\s._-]+/)
    .filter((part) => part.length > 0)
    .slice(0, 2)
    .map((part) => part[0].toUpperCase())
    .join("")
    .slice(0, 2);
  return initials || "?";
}

/** The same 32-bit string hash the avatar colours use: h = h × 31 + code, from `seed` on. */
export function hashText(text: string, seed = 0): number {
  let h = seed;
  for (let i = 0; i < text.length; i++) {
    h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  }
  return h;
}

/** Tint number 1 to 6 of `--app-monogram-tint-N`. */
export function monogramTint(bundleId: string): number {
  return (hashText(bundleId) % 6) + 1;
}

export const MONOGRAM_SIZES = {
  xs: { edge: 18, font: 9 },
  sm: { edge: 24, font: 11 },
  md: { edge: 32, font: 13 },
  lg: { edge: 40, font: 16 },
  xl: { edge: 48, font: 18 },
  hero: { edge: 80, font: 18 },
} as const;

export type MonogramSize = keyof typeof MONOGRAM_SIZES;
