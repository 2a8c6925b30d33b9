import { BRANDS, type Brand } from "./brands";
import { brandOf } from "./providerNames";
import { WimDaxMark } from "./WimDaxMark";

export const BADGE_SIZES = {
  xs: { edge: 16, font: 9, radius: 3.5 },
  sm: { edge: 20, font: 11, radius: 4.5 },
  md: { edge: 24, font: 13, radius: 5.5 },
  lg: { edge: 32, font: 17, radius: 7 },
  xl: { edge: 40, font: 21, radius: 9 },
} as const;

export type BadgeSize = keyof typeof BADGE_SIZES;

export function brandForProvider(providerId: string): Brand {
  return BRANDS[brandOf(providerId) ?? "generic"] ?? BRANDS.generic;
}

/** Letters shrink to 72 % when there is more than one, so two or three fit the square. */
export function badgeLetterSize(letter: string, size: BadgeSize): number {
  const { font } = BADGE_SIZES[size];
  return [...letter].length > 1 ? font * 0.72 : font;
}

interface ProviderIconProps {
  providerId: string;
  size?: BadgeSize;
  className?: string;
}

export function ProviderIcon({ providerId, size = "sm", className }: ProviderIconProps) {
  const brand = brandForProvider(providerId);
  const { edge, radius } = BADGE_SIZES[size];
  return (
    <span
      aria-hidden="true"
      className={["provider-icon", className].filter(Boolean).join(" ")}
      data-brand={brandOf(providerId) ?? "generic"}
      style={{
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        flexShrink: 0,
        width: edge,
        height: edge,
        borderRadius: radius,
        background: brand.bg,
        color: brand.fg,
        fontWeight: 700,
        fontSize: badgeLetterSize(brand.letter, size),
        lineHeight: 1,
      }}
    >
      {brand.mark ? <WimDaxMark size={edge} /> : brand.letter}
    </span>
  );
}
