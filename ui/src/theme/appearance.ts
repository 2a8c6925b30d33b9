// Applies `app_theme` and `app_font_scale` to the document.

import { DEFAULT_THEME } from "./themes";

export const MIN_FONT_SCALE = 0.9;
export const MAX_FONT_SCALE = 1.3;

export function normalizeFontScale(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 1;
  return Math.min(MAX_FONT_SCALE, Math.max(MIN_FONT_SCALE, value));
}

// `system` leaves the base palette, which turns dark with the system's appearance.
export function applyAppearance(theme: string | null | undefined, fontScale: unknown) {
  const root = document.documentElement;
  const chosen = theme || DEFAULT_THEME;
  if (chosen === "system") root.removeAttribute("data-theme");
  else root.setAttribute("data-theme", chosen);
  root.style.setProperty("--app-font-scale", String(normalizeFontScale(fontScale)));
}
