// The style sheet of every page's custom properties, written from the theme table: the light
// values in the base block, a block per other theme, and the dark values for `system` while the
// system is dark.

import { contrast, mix, withAlpha } from "./colour";
import { DARK_THEMES, GRADIENTS, PALETTES, type Theme } from "./themes";

type Properties = Record<string, string>;

const SOFT = 0x24;
// `system` in dark appearance: a softer accent tint than the `dark` theme's.
export const SYSTEM_DARK_ACCENT_SOFT = "#7b9ce81f";

const ACCENTS = ["--accent", "--accent-2", "--accent-gold", "--accent-teal"];
const STATUSES = ["--danger", "--success", "--warning", "--info", "--voice"];

function depth(dark: boolean, text: string): Properties {
  const shade = dark ? "#000000" : text;
  return {
    "--shadow-sm": `0 1px 2px ${withAlpha(shade, dark ? 0x66 : 0x0f)}`,
    "--shadow-md": `0 4px 14px ${withAlpha(shade, dark ? 0x73 : 0x14)}`,
    "--shadow-lg": `0 18px 48px ${withAlpha(shade, dark ? 0x8c : 0x1f)}`,
    "--accent-inset-highlight": `inset 0 1px 0 ${dark ? "#ffffff29" : "#ffffff59"}`,
    "--primary-control-highlight": `inset 0 1px 0 ${dark ? "#ffffff33" : "#ffffff66"}`,
    "--pressed-control-shadow": `inset 0 1px 2px ${withAlpha(shade, dark ? 0x59 : 0x24)}`,
    "--switch-thumb-shadow": `0 1px 3px ${withAlpha(shade, dark ? 0x80 : 0x33)}`,
    ...(dark && {
      "--edge-highlight": "#ffffff0d",
      "--edge-shadow": "#00000047",
      "--ring-hairline": "#ffffff0f",
      "--vibrancy-border": "#ffffff17",
    }),
  };
}

function background(theme: Theme, panel: string): Properties {
  const stops = GRADIENTS[theme];
  if (!stops) return {};
  return {
    "--app-background": `linear-gradient(135deg, ${stops})`,
    "--main-background": "transparent",
    "--toolbar-background": withAlpha(panel, 0xcc),
    "--titlebar-sidebar-background": withAlpha(panel, 0xb8),
    "--titlebar-main-background": withAlpha(panel, 0x99),
    "--collapsed-titlebar-background": withAlpha(panel, 0xcc),
  };
}

// Body text's contrast on its surfaces (WCAG AA).
export const READABLE_CONTRAST = 4.5;

// The muted text eased toward the background, no further than keeps it readable on every
// surface of the theme.
function subtleText(muted: string, background: string, surfaces: string[]): string {
  for (const weight of [0.3, 0.2, 0.1]) {
    const subtle = mix(muted, background, weight);
    if (surfaces.every((surface) => contrast(subtle, surface) >= READABLE_CONTRAST)) return subtle;
  }
  return muted;
}

export function themeProperties(theme: Exclude<Theme, "system">): Properties {
  const colours = PALETTES[theme];
  const dark = DARK_THEMES.has(theme);
  const text = colours["--text"];
  const surfaceMuted = mix(colours["--bg"], text, 0.05);
  // A selected row or card lays the accent's soft tint over the card.
  const selected = mix(colours["--card"], colours["--accent"], SOFT / 0xff);
  const surfaces = [colours["--bg"], colours["--panel-bg"], colours["--card"], surfaceMuted, selected];
  const properties: Properties = {
    // Native controls, their popups and scroll bars follow the theme's lightness.
    "color-scheme": dark ? "dark" : "light",
    ...colours,
    "--surface-muted": surfaceMuted,
    "--border-strong": mix(colours["--border"], text, 0.2),
    "--text-subtle": subtleText(colours["--muted"], colours["--bg"], surfaces),
    "--inverse-text": colours["--bg"],
    "--on-accent": colours["--accent-foreground"],
    "--accent-glow": withAlpha(colours["--accent"], 0x59),
    "--accent-gold-glow": withAlpha(colours["--accent-gold"], 0x59),
    "--focus-ring": withAlpha(colours["--accent"], 0x80),
    "--danger-foreground": dark ? colours["--bg"] : "#fff",
  };
  for (const name of [...ACCENTS, ...STATUSES]) {
    properties[`${name}-hover`] = mix(colours[name as keyof typeof colours], text, 0.14);
    properties[`${name}-soft`] = withAlpha(colours[name as keyof typeof colours], SOFT);
  }
  return { ...properties, ...depth(dark, text), ...background(theme, colours["--panel-bg"]) };
}

// The same in every theme, or following the theme through var().
const SHARED: Properties = {
  "--sidebar-bg": "var(--panel-bg)",
  "--surface-elevated": "var(--card)",
  "--input": "var(--card)",
  "--app-background": "var(--bg)",
  "--main-background": "var(--bg)",
  "--toolbar-background": "var(--panel-bg)",
  "--titlebar-sidebar-background": "var(--panel-bg)",
  "--titlebar-main-background": "var(--bg)",
  "--collapsed-titlebar-background": "var(--panel-bg)",
  "--overlay-bg": "#1c1c1ee6",
  "--overlay-border": "#ffffff1f",
  "--overlay-text": "#f5f5f7",
  "--overlay-muted": "#f5f5f7a6",
  "--scrim-bg-subtle": "#0000001f",
  "--scrim-bg": "#00000059",
  "--scrim-bg-strong": "#0000008c",
  "--media-badge-bg": "#000000a6",
  "--media-badge-text": "#ffffff",
  "--avatar-ring": "var(--card)",
  "--avatar-overlay-bg": "#00000073",
  "--avatar-overlay-text": "#ffffff",
  "--avatar-overlay-ring": "#ffffff40",
  "--avatar-overlay-shadow": "0 2px 8px #00000040",
  "--switch-thumb-bg": "#ffffff",
  "--type-caption-3": ".5625rem",
  "--type-caption-2": ".625rem",
  "--type-caption": ".6875rem",
  "--type-label": ".75rem",
  "--type-control": ".8125rem",
  "--type-body-sm": ".875rem",
  "--type-body": "1rem",
  "--type-title-sm": "1.125rem",
  "--type-title": "1.5rem",
  "--app-font-scale": "1",
  "--font-display": '"Outfit", "Inter", "SF Pro Display", sans-serif',
  "--font-body": '"Inter", "SF Pro Text", "DM Sans", system-ui, sans-serif',
  "--font-mono": '"JetBrains Mono", "SF Mono", "Menlo", monospace',
  "--radius-sm": "8px",
  "--radius-md": "12px",
  "--radius-lg": "16px",
  "--radius-xl": "20px",
  "--transition-fast": ".12s cubic-bezier(.25, .46, .45, .94)",
  "--transition-smooth": ".2s cubic-bezier(.25, .46, .45, .94)",
  "--transition-spring": ".3s cubic-bezier(.34, 1.56, .64, 1)",
  "--spring-crisp": "cubic-bezier(.22, 1, .36, 1)",
  "--spring-settle": "cubic-bezier(.34, 1.26, .64, 1)",
  "--spring-bounce": "cubic-bezier(.34, 1.56, .64, 1)",
};

const MONOGRAM_SOURCES = ["--accent", "--success", "--voice", "--accent-gold", "--info", "--accent-2"];

function monograms(mixed: boolean): Properties {
  return Object.fromEntries(
    MONOGRAM_SOURCES.map((source, i) => [
      `--app-monogram-tint-${i + 1}`,
      mixed ? `color-mix(in srgb, var(${source}) 18%, transparent)` : `var(${source})`,
    ]),
  );
}

function block(selector: string, properties: Properties, indent = "") {
  const lines = Object.entries(properties).map(([name, value]) => `${indent}  ${name}: ${value};`);
  return `${indent}${selector} {\n${lines.join("\n")}\n${indent}}\n`;
}

export function themeSheet(): string {
  const others = (Object.keys(PALETTES) as Exclude<Theme, "system">[]).filter((t) => t !== "light");
  const systemDark = { ...themeProperties("dark"), "--accent-soft": SYSTEM_DARK_ACCENT_SOFT };
  return [
    block(":root", { ...SHARED, ...monograms(false), ...themeProperties("light") }),
    `@supports (color: color-mix(in srgb, red 50%, transparent)) {\n${block(":root", monograms(true), "  ")}}\n`,
    `@media (prefers-color-scheme: dark) {\n${block(":root:not([data-theme])", systemDark, "  ")}}\n`,
    ...others.map((theme) => block(`:root[data-theme="${theme}"]`, themeProperties(theme))),
    block("html", { "font-size": "calc(17px * var(--app-font-scale))" }),
  ].join("\n");
}
