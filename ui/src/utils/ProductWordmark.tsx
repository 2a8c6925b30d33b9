// The product's wordmark: a speech bubble holding three lines of text, then the name.

interface ProductWordmarkProps {
  width?: number;
  height?: number;
}

export function ProductWordmark({ width = 180, height = 44 }: ProductWordmarkProps) {
  return (
    <svg
      width={width}
      height={height}
      viewBox="0 0 360 88"
      role="img"
      aria-label="Wim Dax"
      className="product-wordmark"
    >
      <path
        d="M12 14h56a8 8 0 0 1 8 8v34a8 8 0 0 1-8 8H38l-14 12v-12H12a8 8 0 0 1-8-8V22a8 8 0 0 1 8-8z"
        fill="none"
        stroke="var(--accent)"
        strokeWidth="5"
        strokeLinejoin="round"
      />
      <g stroke="var(--accent)" strokeWidth="5" strokeLinecap="round">
        <line x1="18" y1="28" x2="56" y2="28" />
        <line x1="18" y1="39" x2="62" y2="39" />
        <line x1="18" y1="50" x2="44" y2="50" />
      </g>
      <circle cx="58" cy="50" r="4" fill="var(--accent-gold)" />
      <text
        x="96"
        y="60"
        fill="var(--accent)"
        fontFamily="var(--font-display)"
        fontWeight="800"
        fontSize="42"
        letterSpacing="-2"
      >
        Wim Dax
      </text>
    </svg>
  );
}
