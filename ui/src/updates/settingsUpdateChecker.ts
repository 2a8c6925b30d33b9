// The main window's update store as the About section's update control sees it.
import type { UpdateChecker, UpdateCheckerState } from "../settings/about/updateChecker";
import type { UpdateState, UpdateStore } from "./updateStore";

export function settingsUpdateChecker(store: UpdateStore): UpdateChecker {
  // The control reads the snapshot through useSyncExternalStore, so one state gives one object.
  let seen: UpdateState | undefined;
  let view: UpdateCheckerState = { info: null, checking: false };
  return {
    getSnapshot() {
      const state = store.getSnapshot();
      if (state !== seen) {
        seen = state;
        view = {
          info: state.info && { available: state.info.available, downloadUrl: state.info.downloadUrl },
          checking: state.isChecking,
        };
      }
      return view;
    },
    subscribe: (listener) => store.subscribe(listener),
    check: async () => {
      await store.check();
    },
    clear: () => store.clear(),
    install: (downloadUrl) => store.installWithFallback(downloadUrl ?? undefined),
  };
}
