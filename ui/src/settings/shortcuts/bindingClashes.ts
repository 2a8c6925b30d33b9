// The bindings another program on the desktop holds, as the shell reports them, and the way
// from a clash notice to the binding's editor.
import { commands } from "../../bindings/commands";
import { useShellList, type ShellList } from "../../lib/useShellList";
import { translate } from "../../stores/translate";
import { navigateTo } from "../navigate";
import { formatBindingText } from "./keyNames";

export interface BindingClash {
  id: string;
  binding: string;
  reason: string;
}

export function clashesOf(payload: unknown): BindingClash[] {
  if (!Array.isArray(payload)) return [];
  return payload
    .filter((item): item is Record<string, unknown> => item !== null && typeof item === "object")
    .filter((item) => typeof item.id === "string" && typeof item.binding === "string")
    .map((item) => ({
      id: item.id as string,
      binding: item.binding as string,
      reason: typeof item.reason === "string" ? item.reason : "",
    }));
}

const BINDING_CLASHES: ShellList<BindingClash> = {
  event: "binding-clashes-changed",
  read: () => commands.getBindingClashes(),
  parse: clashesOf,
  failure: "Failed to read shortcut clashes:",
};

/** What the shell knows now, then every change it announces. */
export function useBindingClashes(): BindingClash[] {
  return useShellList(BINDING_CLASHES);
}

export function clashText(clash: BindingClash): string {
  return translate("settings.general.shortcut.taken", "{{keys}} is taken by another program on this desktop.", {
    keys: formatBindingText(clash.binding),
  });
}

export const EDIT_SHORTCUT_EVENT = "wim-dax:edit-shortcut";
let pendingEdit: string | null = null;

/** Opens Settings > Shortcuts with the editor of `id` waiting for keys. */
export function requestShortcutEdit(id: string) {
  pendingEdit = id;
  navigateTo("settings", "shortcuts");
  window.dispatchEvent(new CustomEvent(EDIT_SHORTCUT_EVENT, { detail: id }));
}

/** True once for the editor that a request named, whether it was mounted already or not. */
export function takeShortcutEditRequest(id: string): boolean {
  if (pendingEdit !== id) return false;
  pendingEdit = null;
  return true;
}
