// Keeps the document's theme and text size on the page's settings store, which reads the
// settings at start and again after `settings-changed`.

import type { SettingsStore } from "../stores/settingsStore";
import { settingsStore } from "../stores/useSettings";
import { applyAppearance } from "./appearance";

// Resolves to the function that stops following the store.
export async function startAppearanceSync(store: SettingsStore = settingsStore()): Promise<() => void> {
  let applied: string | undefined;
  const follow = () => {
    const settings = store.getSnapshot().settings;
    if (!settings) return;
    const key = `${settings.app_theme}|${settings.app_font_scale}`;
    if (key === applied) return;
    applied = key;
    applyAppearance(settings.app_theme, settings.app_font_scale);
  };
  const stop = store.subscribe(follow);
  await store.refreshSettings();
  follow();
  return stop;
}
