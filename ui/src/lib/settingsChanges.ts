// Runs `callback` 150 ms after the last of a burst of `settings-changed` events.

import { listenSafely } from "./listenSafely";

export const SETTINGS_CHANGED_DELAY_MS = 150;

export async function onSettingsChanged(callback: () => void): Promise<() => void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = await listenSafely("settings-changed", () => {
    clearTimeout(timer);
    timer = setTimeout(callback, SETTINGS_CHANGED_DELAY_MS);
  });
  return () => {
    clearTimeout(timer);
    stop();
  };
}
