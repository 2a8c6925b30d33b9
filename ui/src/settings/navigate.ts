// Moves the main window to another view and section; the shell's navigation handles the event.
export const NAVIGATE_EVENT = "wim-dax:navigate";

export type MainView = "dictate" | "refine" | "listen" | "settings";

export function navigateTo(view: MainView, section: string) {
  window.dispatchEvent(new CustomEvent(NAVIGATE_EVENT, { detail: { view, section } }));
}
