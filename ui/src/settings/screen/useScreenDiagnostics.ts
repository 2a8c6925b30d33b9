import { useEffect, useState } from "react";
import type { ScreenContextDiagnostics } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { useShellEvent } from "../../lib/useShellEvent";

export const DIAGNOSTICS_POLL_MS = 5000;

/** Read at mount, every 5 s and after each capture event; a failed read keeps the last one. */
export function useScreenDiagnostics(): ScreenContextDiagnostics | null {
  const [diagnostics, setDiagnostics] = useState<ScreenContextDiagnostics | null>(null);
  const [tick, setTick] = useState(0);
  const again = () => setTick((n) => n + 1);
  useShellEvent("screen-context-status", again);
  useShellEvent("screen-context-capture", again);
  useEffect(() => {
    const timer = setInterval(again, DIAGNOSTICS_POLL_MS);
    return () => clearInterval(timer);
  }, []);
  useEffect(() => {
    let mounted = true;
    commands.getScreenContextDiagnostics().then(
      (result) => mounted && result.status === "ok" && setDiagnostics(result.data),
      (error) => console.error("Failed to read screen context diagnostics:", error),
    );
    return () => {
      mounted = false;
    };
  }, [tick]);
  return diagnostics;
}
