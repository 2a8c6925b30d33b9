// The object the shell sets on every view before any page script runs.

export interface ShellStart {
  label: string;
  platform: string;
  version: string;
  bridge: "webkit" | "websocket";
  // Only for the test bridge's WebSocket.
  url?: string;
  token?: string;
}

declare global {
  interface Window {
    __WIM_DAX_SHELL__?: ShellStart;
  }
}

export function shellStart(): ShellStart | undefined {
  return typeof window === "undefined" ? undefined : window.__WIM_DAX_SHELL__;
}
