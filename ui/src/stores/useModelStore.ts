import { useSyncExternalStore } from "react";
import { ModelStore, type ModelStoreState } from "./modelStore";

let pageStore: ModelStore | undefined;

/** The page's one model store; the main window initializes it before its first render. */
export function modelStore(): ModelStore {
  pageStore ??= new ModelStore();
  return pageStore;
}

export function useModelStore(): ModelStoreState & { store: ModelStore } {
  const store = modelStore();
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  return { ...state, store };
}
