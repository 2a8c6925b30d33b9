// The window framework's file and message dialogs, and the destructive-action confirmation.
import { invoke } from "../lib/invoke";
import { translate } from "../stores/translate";

type DialogOptions = Record<string, unknown>;

export function openFileDialog<T = string | string[] | null>(options: DialogOptions = {}): Promise<T> {
  return invoke<T>("plugin:dialog|open", { options: Object.freeze({ ...options }) });
}

export function saveFileDialog<T = string | null>(options: DialogOptions = {}): Promise<T> {
  return invoke<T>("plugin:dialog|save", { options: Object.freeze({ ...options }) });
}

export type MessageButtons =
  string | { ok: string; cancel?: string; yes?: never; no?: never } | { yes: string; no: string; cancel: string };

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  buttons?: MessageButtons;
}

/** The button set as the dialog command reads it. */
export function dialogButtons(buttons: MessageButtons | undefined): unknown {
  if (buttons === undefined || typeof buttons === "string") return buttons;
  if ("yes" in buttons && buttons.yes !== undefined)
    return { YesNoCancelCustom: [buttons.yes, buttons.no, buttons.cancel] };
  if (buttons.cancel !== undefined) return { OkCancelCustom: [buttons.ok, buttons.cancel] };
  return { OkCustom: buttons.ok };
}

/** Resolves to the label of the button pressed. */
export function showMessageDialog(message: string, options: MessageDialogOptions = {}): Promise<string> {
  return invoke<string>("plugin:dialog|message", {
    message,
    title: options.title,
    kind: options.kind,
    buttons: dialogButtons(options.buttons),
  });
}

export interface AskOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

/** True only when the pressed button is the OK label; a closed dialog gives false. */
export async function askDialog(message: string, options: string | AskOptions = {}): Promise<boolean> {
  const ask = typeof options === "string" ? { title: options } : options;
  const custom = ask.okLabel !== undefined || ask.cancelLabel !== undefined;
  const ok = custom ? (ask.okLabel ?? "Yes") : "Yes";
  const buttons: MessageButtons = custom ? { ok, cancel: ask.cancelLabel ?? "No" } : "YesNo";
  const pressed = await showMessageDialog(message, { title: ask.title, kind: ask.kind, buttons });
  return pressed === ok;
}

export interface ConfirmOptions {
  title?: string;
  okLabel?: string;
  cancelLabel?: string;
}

/** Asks before deleting; a dialog that cannot be shown answers no, so nothing is deleted. */
export async function confirmDestructiveAction(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  try {
    return await askDialog(message, {
      title: options.title ?? translate("common.confirmAction", "Confirm action"),
      kind: "warning",
      okLabel: options.okLabel ?? translate("common.delete", "Delete"),
      cancelLabel: options.cancelLabel ?? translate("common.cancel", "Cancel"),
    });
  } catch (error) {
    console.error("Failed to show destructive action confirmation:", error);
    return false;
  }
}
