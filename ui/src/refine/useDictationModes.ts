// The data behind Dictation Modes: rules, installed apps and models, and the rule that would
// apply to the front application right now.
import { useCallback, useEffect, useRef, useState } from "react";
import type { InstalledApp, ModelInfo, WriteRule } from "../bindings/types";
import { commands } from "../bindings/commands";
import { cachedInstalledApps, refreshInstalledApps, subscribeInstalledApps } from "../utils/installedApps";

export const LOAD_DELAY_MS = 100;
export const ACTIVE_FIRST_MS = 250;
export const ACTIVE_POLL_MS = 4000;

export interface FrontApp {
  bundleId: string;
  name: string;
  url: string | null;
}

/** The front application and its URL, or null without one. */
export async function readFrontApp(): Promise<FrontApp | null> {
  const front = await commands.getFrontmostAppForExclusion();
  if (front.status !== "ok" || !front.data?.bundle_id) return null;
  const url = await commands.getFrontmostUrlForWriteRules(front.data.bundle_id);
  return {
    bundleId: front.data.bundle_id,
    name: front.data.localized_name,
    url: url.status === "ok" ? url.data : null,
  };
}

export function useDictationModes(pollPaused: boolean) {
  const [rules, setRules] = useState<WriteRule[]>([]);
  const [apps, setApps] = useState<InstalledApp[]>(() => cachedInstalledApps() ?? []);
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [activeRuleId, setActiveRuleId] = useState<string | null>(null);
  const [activeAsked, setActiveAsked] = useState(0);

  const reloadRules = useCallback(async () => {
    try {
      const listed = await commands.listWriteRules();
      if (listed.status === "ok") setRules(listed.data);
      else console.error("Failed to list write rules:", listed.error);
    } catch (error) {
      console.error("Failed to list write rules:", error);
    }
  }, []);

  useEffect(() => {
    const unsubscribe = subscribeInstalledApps(setApps);
    const start = setTimeout(() => {
      void Promise.all([
        reloadRules(),
        refreshInstalledApps().catch(() => []),
        commands
          .getAvailableModels()
          .then((m) => m.status === "ok" && setModels(m.data))
          .catch(() => undefined),
      ]).finally(() => setLoaded(true));
    }, LOAD_DELAY_MS);
    return () => {
      clearTimeout(start);
      unsubscribe();
    };
  }, [reloadRules]);

  const askActive = useRef<() => Promise<void>>(async () => {});
  askActive.current = async () => {
    try {
      const front = await readFrontApp();
      if (!front) return setActiveRuleId(null);
      const resolved = await commands.testResolveWriteRule(front.bundleId, front.name, front.url);
      setActiveRuleId(resolved.status === "ok" ? (resolved.data?.rule_id ?? null) : null);
    } catch (error) {
      console.error("Failed to resolve the active write rule:", error);
    }
  };

  useEffect(() => {
    if (!loaded || pollPaused) return;
    let poll: ReturnType<typeof setInterval> | undefined;
    const first = setTimeout(() => {
      void askActive.current();
      poll = setInterval(() => void askActive.current(), ACTIVE_POLL_MS);
    }, ACTIVE_FIRST_MS);
    return () => {
      clearTimeout(first);
      if (poll) clearInterval(poll);
    };
  }, [loaded, pollPaused, rules.length, activeAsked]);

  const askAgain = useCallback(() => setActiveAsked((n) => n + 1), []);
  return { rules, apps, models, loaded, activeRuleId, reloadRules, askAgain };
}
