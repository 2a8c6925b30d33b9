// What the main window shows: a spinner until the onboarding gate decides, then the workspace.
import { useEffect, useRef, useState } from "react";
import { Toaster } from "sonner";
import { commands } from "../bindings/commands";
import { Onboarding } from "../onboarding/Onboarding";
import { PageLoading } from "../pages/PageLoading";
import { settingsStore } from "../stores/useSettings";
import { NAVIGATE_EVENT } from "../settings/navigate";
import { Workspace, type NavigationRequest } from "./Workspace";

export type Gate = "undecided" | "onboarding" | "done";

async function readGate(): Promise<Gate> {
  try {
    const result = await commands.getAppSettings();
    return result.status === "ok" && result.data.onboarding_completed === true ? "done" : "onboarding";
  } catch (error) {
    console.error("Failed to check onboarding status:", error);
    return "onboarding";
  }
}

async function warnOnFailure(name: string, call: () => Promise<{ status: string; error?: unknown }>) {
  try {
    const result = await call();
    if (result.status === "error") console.warn(`Failed to ${name}:`, result.error);
  } catch (error) {
    console.warn(`Failed to ${name}:`, error);
  }
}

// Once per page life: the input and shortcut services, then fresh settings and device lists.
async function firstEntry() {
  await Promise.all([
    warnOnFailure("initialize input synthesis", () => commands.initializeInputSynthesis()),
    warnOnFailure("initialize shortcuts", () => commands.initializeShortcuts()),
  ]);
  const store = settingsStore();
  await store.refreshSettings();
  await Promise.all([store.refreshAudioDevices(), store.refreshOutputDevices()]);
}

// A page request made while the onboarding closes (its Troubleshoot button) waits for the workspace.
function useRequestBeforeWorkspace(listening: boolean) {
  const request = useRef<NavigationRequest | null>(null);
  useEffect(() => {
    if (!listening) return;
    const hold = (event: Event) => {
      request.current = ((event as CustomEvent).detail ?? null) as NavigationRequest | null;
    };
    window.addEventListener(NAVIGATE_EVENT, hold);
    return () => window.removeEventListener(NAVIGATE_EVENT, hold);
  }, [listening]);
  return request;
}

export function MainShell() {
  const [gate, setGate] = useState<Gate>("undecided");
  const entered = useRef(false);
  const opening = useRequestBeforeWorkspace(gate === "onboarding");

  useEffect(() => {
    let active = true;
    void readGate().then((decided) => active && setGate(decided));
    return () => {
      active = false;
    };
  }, []);

  useEffect(() => {
    if (gate !== "done" || entered.current) return;
    entered.current = true;
    void firstEntry();
  }, [gate]);

  const complete = async () => {
    try {
      const result = await commands.setOnboardingCompleted(true);
      if (result.status === "error") console.error("Failed to persist onboarding completion:", result.error);
    } catch (error) {
      console.error("Failed to persist onboarding completion:", error);
    }
    setGate("done");
  };

  return (
    <>
      {gate === "undecided" && <PageLoading />}
      {gate === "onboarding" && <Onboarding permissionsOnly={false} onComplete={() => void complete()} />}
      {gate === "done" && <Workspace opening={opening.current} />}
      <Toaster position="top-center" />
    </>
  );
}
