// Keeps the document's theme and text size on the settings, read at start and again after
// `settings-changed`.

import { commands } from "../bindings/commands";
import { onSettingsChanged } from "../lib/settingsChanges";
import { applyAppearance } from "./appearance";

export async function applyAppearanceFromSettings() {
  try {
    const result = await commands.getAppSettings();
    if (result.status === "ok") applyAppearance(result.data.app_theme, result.data.app_font_scale);
  } catch (failure) {
    console.error("Failed to apply the appearance from settings:", failure);
  }
}

export function startAppearanceSync(): Promise<() => void> {
  void applyAppearanceFromSettings();
  return onSettingsChanged(() => void applyAppearanceFromSettings());
}
