// Keeps the page's interface language on the `app_language` setting: once at start and 150 ms
// after the last `settings-changed`.

import type { i18n as I18n } from "i18next";
import { commands } from "../bindings/commands";
import { onSettingsChanged } from "../lib/settingsChanges";
import { switchLanguage } from "./i18n";
import { resolveLanguage } from "./languages";

// An empty setting means the system's language, which only the page itself can read here.
export async function syncLanguageFromSettings(instance: I18n) {
  try {
    const result = await commands.getAppSettings();
    const wanted = result.status === "ok" ? result.data.app_language : "";
    const code = resolveLanguage(wanted || navigator.language);
    if (code && code !== instance.language) await switchLanguage(instance, code);
  } catch (failure) {
    console.error("Failed to sync language from settings:", failure);
  }
}

// Resolves to the function that stops following the setting.
export function startLanguageSync(instance: I18n): Promise<() => void> {
  void syncLanguageFromSettings(instance);
  return onSettingsChanged(() => void syncLanguageFromSettings(instance));
}
