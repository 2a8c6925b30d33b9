// Opening the model hub window, optionally at one of its tabs.
import { commands } from "../bindings/commands";

export const MODEL_HUB_TABS = [
  { id: "stt", key: "modelHub.tabs.stt", label: "Speech (STT)" },
  { id: "analysis", key: "modelHub.tabs.analysis", label: "Speech Analysis" },
  { id: "llm", key: "modelHub.tabs.llm", label: "Refine (LLM)" },
  { id: "tts", key: "modelHub.tabs.tts", label: "Voices (TTS)" },
  { id: "creative_audio", key: "modelHub.tabs.creative_audio", label: "Creative Audio" },
  { id: "audio_cleanup", key: "modelHub.tabs.audio_cleanup", label: "Audio Cleanup" },
  { id: "ocr", key: "modelHub.tabs.ocr", label: "Screen OCR" },
] as const;

export type ModelHubTab = (typeof MODEL_HUB_TABS)[number]["id"];

export const MODEL_HUB_TAB_KEY = "wim-dax-model-hub-tab";
export const MODEL_HUB_SCOPE_KEY = "wim-dax-model-hub-scope";
export const MODEL_HUB_SECTION = "model-hub";

// Storage may be unavailable or full; the hub then opens at its default tab.
function quietly(change: () => void) {
  try {
    change();
  } catch {
    // ignored on purpose
  }
}

async function showHub(): Promise<void> {
  try {
    const result = await commands.showDetailView(MODEL_HUB_SECTION);
    if (result.status === "error") console.error("Failed to open model hub:", result.error);
  } catch (error) {
    console.error("Failed to open model hub:", error);
  }
}

export function openModelHub(): Promise<void> {
  quietly(() => {
    localStorage.removeItem(MODEL_HUB_TAB_KEY);
    localStorage.removeItem(MODEL_HUB_SCOPE_KEY);
  });
  return showHub();
}

export function openModelHubAt(tab: ModelHubTab, scope?: string): Promise<void> {
  quietly(() => {
    if (scope && scope !== "all") localStorage.setItem(MODEL_HUB_SCOPE_KEY, scope);
    else localStorage.removeItem(MODEL_HUB_SCOPE_KEY);
    localStorage.setItem(MODEL_HUB_TAB_KEY, tab);
  });
  return showHub();
}
