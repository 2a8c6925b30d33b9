// The applications installed on this computer, cached for a day in memory and in local storage.
import type { InstalledApp } from "../bindings/types";
import { commands } from "../bindings/commands";

export const INSTALLED_APPS_KEY = "wim_dax.installed_apps.v1";
export const INSTALLED_APPS_MAX_AGE_MS = 86_400_000;

type Listener = (apps: InstalledApp[]) => void;

let inMemory: InstalledApp[] | null = null;
let refreshing: Promise<InstalledApp[]> | null = null;
const listeners = new Set<Listener>();

function stored(now: number): InstalledApp[] | null {
  try {
    const value = JSON.parse(localStorage.getItem(INSTALLED_APPS_KEY) ?? "null");
    if (typeof value?.ts !== "number" || !Array.isArray(value.apps)) return null;
    return now - value.ts <= INSTALLED_APPS_MAX_AGE_MS ? value.apps : null;
  } catch {
    return null;
  }
}

/** The list when a fresh one is known, else null. */
export function cachedInstalledApps(now = Date.now()): InstalledApp[] | null {
  return inMemory ?? stored(now);
}

async function load(): Promise<InstalledApp[]> {
  let apps: InstalledApp[] = [];
  try {
    const result = await commands.listInstalledApps();
    apps = result.status === "ok" ? result.data : [];
  } catch (error) {
    console.error("Failed to list installed apps:", error);
  }
  inMemory = apps;
  try {
    localStorage.setItem(INSTALLED_APPS_KEY, JSON.stringify({ ts: Date.now(), apps }));
  } catch {
    // A full or missing storage only costs the next page a refresh.
  }
  listeners.forEach((listener) => listener(apps));
  return apps;
}

/** One refresh at a time; callers during a refresh share its result. */
export function refreshInstalledApps(): Promise<InstalledApp[]> {
  refreshing ??= load().finally(() => {
    refreshing = null;
  });
  return refreshing;
}

export function subscribeInstalledApps(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
