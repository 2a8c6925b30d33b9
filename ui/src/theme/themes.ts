// The themes of `app_theme`: their principal colours, the pickers' order and preview palette.

export const THEMES = [
  "system",
  "light",
  "dark",
  "graphite",
  "slate",
  "sepia",
  "ocean",
  "rose",
  "aurora",
  "lagoon",
  "daybreak",
  "ember",
  "galaxy",
  "forest",
  "solarized",
] as const;
export type Theme = (typeof THEMES)[number];

export const DEFAULT_THEME: Theme = "galaxy";

export const DARK_THEMES: ReadonlySet<Theme> = new Set(["dark", "graphite", "slate", "aurora", "ember", "galaxy"]);

export const PRINCIPAL_COLOURS = [
  "--bg",
  "--panel-bg",
  "--card",
  "--text",
  "--muted",
  "--border",
  "--accent",
  "--accent-foreground",
  "--accent-2",
  "--accent-gold",
  "--accent-teal",
  "--danger",
  "--success",
  "--warning",
  "--info",
  "--voice",
] as const;

type Palette = Record<(typeof PRINCIPAL_COLOURS)[number], string>;

// One row per theme in the order of PRINCIPAL_COLOURS; "base" takes the light value.
const ROWS: Record<Exclude<Theme, "system">, string> = {
  light:
    "#f8f5f0 #faf7f2 #fff #2c2418 #5d5248 #e0d6ca #27408b #fff #305f9f #d89a5c #2f7d72 #b73535 #286c4b #7d5b15 #305f9f #b07830",
  dark: "#0a0b0d #101113 #1c1d20 #f7f8f8 #b4b6ba #ffffff0f #7b9ce8 #07111f #64b5d9 #d89a5c #4da89b #ef7b7b #6bc08c #d7af55 #64b5d9 #d89a5c",
  sepia:
    "#f7efe3 #fcf5eb #fffaf3 #3b2d1d #634c3a #deceba #7c4c2e base #9a6a3c #d8a55b #3f7f73 #b83333 #2a6f4d #7a5812 #28568f #b07830",
  ocean:
    "#eef5fb #f3f8fd #fff #183046 #3a5d78 #cddbeb #1f5d8f base #2a7eab #e2a95e #2d8d88 #b03232 #286f4b #785612 #285f8c #c58a3e",
  rose: "#fbf2f4 #fdf6f8 #fff #3a2430 #63475a #e4cfd8 #9a3f66 base #b65d7e #d69e5a #3f8b84 #b23535 #2b704b #805d14 #28568f #b7803a",
  aurora:
    "#0d111b #151c28 #1e2635 #f4f8fb #b2beca #e2f7f31f #80d8ca #061313 #a8a1ff #e2b26d #72d1bf #f49a9a #83d8a0 #e4bd6c #8bd0ef #e2b26d",
  lagoon:
    "#eefaf7 #f5fbfa #fff #183332 #3e615e #c3dedb #14756f base #326db3 #c4933c #238d80 #ad3434 #286f4b #765511 #28639b #b88235",
  daybreak:
    "#fbf3ed #fff8f2 #fffdfb #2d2931 #5c5364 #decfc7 #27619d base #a44f65 #c4873e #31847b #ad3434 #2b704b #765511 #27619d #b77b37",
  ember:
    "#17131d #211a22 #2d222a #fff4f0 #cdb8b3 #ffe8e01f #f0a36a #1a0f0b #dc8aa3 #e6b86f #76c7b5 #f69a9a #87d79f #edc268 #92cdf0 #e6b86f",
  galaxy:
    "#120026 #1f1035 #2a1748 #fff7ff #d9c5ef #ffdcff24 #ff72df #1a0824 #a78bfa #f2c86d #68e4dc #ff9cac #83e1a7 #f4ce6f #9ad5ff #f2c86d",
  forest:
    "#eef5ef #f4f9f4 #fff #1f3224 #455949 #c7d8c8 #2f6c4a base #2f7f6f #c2944b #2d8f7a #a63838 #2a704d #7c5c12 #3b6f8d #a3773d",
  graphite:
    "#111317 #1c222c #242b36 #eef2f8 #a8b3c4 #3a4557 #87a5d8 #07111f #76c0d9 #d6a767 #5eb4a5 #f49a9a #76bf97 #d8b66d #74aecd #d3a06d",
  slate:
    "#141922 #1f2a3a #273448 #eff5ff #afbdd3 #3f546f #a9c4f3 #07111f #73bfd8 #d7ab6f #66b6a9 #ffa0a0 #78d89d #ffd06a #86cff0 #d2a06c",
  solarized:
    "#f6f0e3 #faf5ea #fffdf8 #30434f #4f626e #d6c9ad #2a628f base #27807c #b88935 #2d8f7a #a12f2f #287046 #7b5816 #2a628f #ac7b35",
};

function palette(row: string, base?: Palette): Palette {
  const values = row.split(" ");
  return Object.fromEntries(
    PRINCIPAL_COLOURS.map((name, i) => [name, values[i] === "base" ? base![name] : values[i]]),
  ) as Palette;
}

const LIGHT = palette(ROWS.light);

export const PALETTES: Record<Exclude<Theme, "system">, Palette> = Object.fromEntries(
  Object.entries(ROWS).map(([theme, row]) => [theme, palette(row, LIGHT)]),
) as Record<Exclude<Theme, "system">, Palette>;

// 135° backgrounds of the gradient themes, as colour stops.
export const GRADIENTS: Partial<Record<Theme, string>> = {
  aurora: "#0d111bf0, #12312de6",
  lagoon: "#eafff8e6, #edf3ffe0",
  daybreak: "#fff0e6e6, #eaf4ffe6",
  ember: "#17131df0, #2c2028e6",
  galaxy: "#120026f2 0%, #5b1aa8e6 58%, #ff4fd8ad 100%",
};

export const PICKER_ORDER: readonly Theme[] = [
  "light",
  "dark",
  "sepia",
  "ocean",
  "forest",
  "rose",
  "aurora",
  "lagoon",
  "daybreak",
  "ember",
  "galaxy",
  "slate",
  "solarized",
  "graphite",
  "system",
];

export interface PreviewPalette {
  background: string;
  panel: string;
  text: string;
  accent: string;
}

const preview = (background: string, panel: string, text: string, accent: string) => ({
  background,
  panel,
  text,
  accent,
});
const diagonal = (from: string, to: string) => `linear-gradient(135deg, ${from} 50%, ${to} 50%)`;

export const PREVIEW_PALETTE: Record<Theme, PreviewPalette> = {
  light: preview("#f8f5f0", "#ffffff", "#2c2418", "#27408b"),
  dark: preview("#0a0b0d", "#1c1d20", "#f7f8f8", "#7b9ce8"),
  sepia: preview("#f7efe3", "#fffaf3", "#3b2d1d", "#7c4c2e"),
  ocean: preview("#eef5fb", "#ffffff", "#183046", "#1f5d8f"),
  forest: preview("#eef5ef", "#ffffff", "#1f3224", "#2f6c4a"),
  rose: preview("#fbf2f4", "#ffffff", "#3a2430", "#9a3f66"),
  aurora: preview("linear-gradient(135deg, #0d111b, #12312d)", "#1e2635", "#f4f8fb", "#80d8ca"),
  lagoon: preview("linear-gradient(135deg, #eafff8, #edf3ff)", "#ffffff", "#183332", "#14756f"),
  daybreak: preview("linear-gradient(135deg, #fff0e6, #eaf4ff)", "#fffdfb", "#2d2931", "#27619d"),
  ember: preview("linear-gradient(135deg, #17131d, #2c2028)", "#2d222a", "#fff4f0", "#f0a36a"),
  galaxy: preview("linear-gradient(135deg, #120026, #5b1aa8 55%, #ff4fd8)", "#26143f", "#fff7ff", "#ff72df"),
  slate: preview("#141922", "#273448", "#eff5ff", "#90aee6"),
  solarized: preview("#fdf6e3", "#fffaf0", "#073642", "#268bd2"),
  graphite: preview("#111317", "#242b36", "#eef2f8", "#87a5d8"),
  system: preview(diagonal("#f8f5f0", "#0a0b0d"), diagonal("#ffffff", "#1c1d20"), "#2c2418", "#27408b"),
};

export const themeNameKey = (theme: Theme) => `settings.advanced.theme.options.${theme}`;

// The "Aa" sample on a swatch's panel. On the split panel of `system` the text keeps a light
// halo, so that it reads over the dark half too.
export function sampleStyle(theme: Theme) {
  const { panel, text } = PREVIEW_PALETTE[theme];
  return { background: panel, color: text, ...(theme === "system" && { textShadow: "0 0 3px #fff, 0 0 3px #fff" }) };
}
