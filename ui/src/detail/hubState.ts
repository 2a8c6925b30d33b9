// The model hub's scope and tab as the main window left them in local storage.
import { MODEL_HUB_SCOPE_KEY, MODEL_HUB_TAB_KEY, MODEL_HUB_TABS, type ModelHubTab } from "../utils/modelHub";

export type HubScope = "all" | "analysis" | "creative_audio" | "audio_cleanup";
const SCOPES: readonly string[] = ["all", "analysis", "creative_audio", "audio_cleanup"];

export const isHubTab = (value: unknown): value is ModelHubTab => MODEL_HUB_TABS.some((tab) => tab.id === value);
export const asScope = (value: unknown): HubScope =>
  typeof value === "string" && SCOPES.includes(value) ? (value as HubScope) : "all";

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storedScope(): HubScope {
  return asScope(read(MODEL_HUB_SCOPE_KEY));
}

export function storedTab(): ModelHubTab {
  const tab = read(MODEL_HUB_TAB_KEY);
  return isHubTab(tab) ? tab : "stt";
}
