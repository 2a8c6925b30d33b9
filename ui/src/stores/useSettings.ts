// Component views of the page's settings store.
import { useCallback, useRef, useSyncExternalStore } from "react";
import type { AppSettings } from "../bindings/types";
import { SettingsStore, type SettingKey, type SettingsState } from "./settingsStore";

let pageStore: SettingsStore | undefined;

/** The page's one store, created and subscribed to `settings-changed` on first use. */
export function settingsStore(): SettingsStore {
  if (!pageStore) {
    pageStore = new SettingsStore();
    void pageStore.listenForChanges();
  }
  return pageStore;
}

function useStoreState<T>(select: (state: SettingsState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const store = settingsStore();
  const last = useRef<{ value: T } | null>(null);
  const snapshot = useCallback(() => {
    const next = select(store.getSnapshot());
    if (last.current && equal(last.current.value, next)) return last.current.value;
    last.current = { value: next };
    return next;
  }, [store, select, equal]);
  return useSyncExternalStore(store.subscribe, snapshot);
}

const fullState = (state: SettingsState) => state;

/** Everything: state, operations and the `audioFeedbackEnabled` shorthand. */
export function useSettings() {
  const store = settingsStore();
  const state = useStoreState(fullState);
  return {
    ...state,
    store,
    isUpdating: (key: string) => state.updating[key] === true,
    audioFeedbackEnabled: state.settings?.audio_feedback ?? false,
  };
}

export function useSetting<K extends SettingKey>(key: K): AppSettings[K] | undefined {
  const select = useCallback((state: SettingsState) => state.settings?.[key], [key]);
  return useStoreState(select);
}

const sameValues = (a: unknown[], b: unknown[]) => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));

/** Re-renders only when one of the keys' values changes. */
export function useSettingsKeys<K extends SettingKey>(keys: readonly K[]): { [P in K]: AppSettings[P] | undefined } {
  const joined = keys.join("\u0000");
  const select = useCallback(
    (state: SettingsState) => joined.split("\u0000").map((k) => state.settings?.[k as K]),
    [joined],
  );
  const values = useStoreState(select, sameValues);
  return Object.fromEntries(keys.map((k, i) => [k, values[i]])) as { [P in K]: AppSettings[P] | undefined };
}

export function useUpdateSetting() {
  const store = settingsStore();
  return useCallback(<K extends SettingKey>(key: K, value: AppSettings[K]) => store.updateSetting(key, value), [store]);
}

export function useRefreshSettings() {
  const store = settingsStore();
  return useCallback(() => store.refreshSettings(), [store]);
}
