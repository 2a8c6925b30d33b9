// What the update control needs of the main window's update store.
export interface UpdateInfo {
  available: boolean;
  downloadUrl?: string | null;
}

export interface UpdateCheckerState {
  info: UpdateInfo | null;
  checking: boolean;
}

export interface UpdateChecker {
  getSnapshot(): UpdateCheckerState;
  subscribe(listener: () => void): () => void;
  check(): Promise<void>;
  clear(): void;
  install(downloadUrl: string | null | undefined): Promise<void>;
}
