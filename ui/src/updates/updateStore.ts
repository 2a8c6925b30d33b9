// Checking for updates and installing one, shared by the title bar and the settings.
import { toast } from "sonner";
import { Channel } from "../lib/channel";
import { invoke } from "../lib/invoke";
import { Observable } from "../stores/observable";
import { translate } from "../stores/translate";
import { openUrl } from "../utils/openUrl";
import { restartApp } from "../utils/permissions";
import { readStored, writeStored } from "../utils/pageStorage";

export const SKIPPED_VERSION_KEY = "wimdax.skippedUpdateVersion";
export const RELEASE_PAGE = "https://wimdax.app/releases";

export interface UpdateInfo {
  available: boolean;
  currentVersion: string;
  latestVersion: string;
  notes: string;
  date: string | null;
  downloadUrl: string;
}

export interface UpdateState {
  info: UpdateInfo | null;
  isChecking: boolean;
  lastCheckedAt: number | null;
  error: string | null;
}

interface FoundUpdate {
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// Without storage a skipped update is simply offered again.
export function skippedVersion(): string | null {
  return readStored(SKIPPED_VERSION_KEY);
}

export function skipVersion(version: string | null) {
  writeStored(SKIPPED_VERSION_KEY, version || null);
}

export class UpdateStore extends Observable<UpdateState> {
  private inFlight: Promise<UpdateInfo | null> | null = null;
  private pending = false;

  constructor() {
    super({ info: null, isChecking: false, lastCheckedAt: null, error: null });
  }

  clear() {
    this.pending = false;
    this.update({ info: null });
  }

  /** One check at a time; a caller during a check gets that check's answer. */
  check(): Promise<UpdateInfo | null> {
    this.inFlight ??= this.runCheck().finally(() => {
      this.inFlight = null;
    });
    return this.inFlight;
  }

  private async runCheck(): Promise<UpdateInfo | null> {
    this.update({ isChecking: true });
    try {
      const found = await invoke<FoundUpdate | null>("plugin:updater|check");
      const info = found ? this.infoOf(found) : null;
      this.pending = info !== null;
      this.update({ info, isChecking: false, lastCheckedAt: Date.now(), error: null });
      return info;
    } catch (failure) {
      const error = failure instanceof Error ? failure.message : String(failure);
      this.pending = false;
      this.update({ info: null, isChecking: false, lastCheckedAt: Date.now(), error });
      throw failure;
    }
  }

  private infoOf(found: FoundUpdate): UpdateInfo {
    return {
      available: true,
      currentVersion: found.currentVersion,
      latestVersion: found.version,
      notes: found.body ?? "",
      date: found.date ?? null,
      downloadUrl: RELEASE_PAGE,
    };
  }

  /** Silent checks say nothing; a manual one reports its outcome and offers a skipped version again. */
  async checkNow(manual: boolean): Promise<void> {
    try {
      const info = await this.check();
      if (!manual) return;
      if (info && info.latestVersion === skippedVersion()) skipVersion(null);
      if (!info) toast(translate("updates.noUpdateAvailable", "Wim Dax is up to date."));
    } catch (error) {
      if (!manual) return console.warn("Update manifest unavailable; treating as no update.", error);
      toast.error(translate("updates.checkFailed", "Could not check for updates."), {
        description: String(error instanceof Error ? error.message : error),
      });
    }
  }

  hasPending(): boolean {
    return this.pending;
  }

  /** Downloads, verifies and installs the pending update, then restarts. */
  async install(onEvent: (event: DownloadEvent) => void): Promise<void> {
    await invoke("plugin:updater|download_and_install", { onEvent: new Channel<DownloadEvent>(onEvent) });
    await restartApp();
  }

  async installWithFallback(url?: string): Promise<void> {
    if (this.pending) {
      try {
        return await this.install(() => {});
      } catch (error) {
        console.error("In-app install failed, falling back to browser:", error);
      }
    }
    await openUrl(url ?? this.state.info?.downloadUrl ?? RELEASE_PAGE);
  }
}

let pageStore: UpdateStore | undefined;
export function updateStore(): UpdateStore {
  pageStore ??= new UpdateStore();
  return pageStore;
}
