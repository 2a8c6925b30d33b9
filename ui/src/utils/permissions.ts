// System permissions, process exit and restart through the window framework's plugins.
import { commands } from "../bindings/commands";
import { invoke } from "../lib/invoke";
import { shellStart } from "../lib/shellStart";

export type Permission = "accessibility" | "screen_recording" | "microphone" | "input_monitoring";

const plugin = (action: "check" | "request", permission: Permission) =>
  `plugin:macos-permissions|${action}_${permission}_permission`;

export function checkPermission(permission: Permission): Promise<boolean> {
  return invoke<boolean>(plugin("check", permission));
}

export function requestPermission(permission: Permission): Promise<unknown> {
  return invoke(plugin("request", permission));
}

export function exitApp(code = 0): Promise<void> {
  return invoke<void>("plugin:process|exit", { code });
}

export function restartApp(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}

// The relaunch that hands new permissions to a fresh process exists only on macOS.
const onMacos = () => shellStart()?.platform === "macos";

/** Raises the core's refusal so the caller can show it. */
export async function prepareRelaunch(reason: string): Promise<void> {
  if (!onMacos()) return;
  const result = await commands.prepareMacosPermissionRelaunch(reason);
  if (result.status === "error") throw new Error(result.error);
}

export async function relaunchForPermissions(reason: string): Promise<void> {
  if (!onMacos()) return;
  await prepareRelaunch(reason);
  await exitApp(0);
}
