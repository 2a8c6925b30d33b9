// Dragging the window by its title bar, except from its controls.
import type { MouseEvent } from "react";
import { invoke } from "../lib/invoke";

const NO_DRAG =
  ".app-no-drag, .app-mode-switcher, button, a, input, select, textarea, [role='button'], [role='tab'], [contenteditable='true']";

export function startWindowDrag(event: MouseEvent) {
  if (event.button !== 0 || event.buttons !== 1) return;
  if ((event.target as Element).closest(NO_DRAG)) return;
  invoke("plugin:window|start_dragging").catch((error) => console.error("Failed to start window drag:", error));
}
