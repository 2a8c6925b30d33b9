// The refine catalogue with its busy, cancelling, progress and speed marks, fed by the shell's events.
import { useCallback, useEffect, useState } from "react";
import type { RefineModelCatalog } from "../bindings/types";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { platform } from "../settings/platform";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import { endsTracking, fromOllamaPull, nextSpeed, type RefineProgress, type SpeedSample } from "./refineModelText";

const FOCUS_INTERVAL_MS = 4000;
const POLL_MS = 60_000;

const without = <T>(map: Record<string, T>, id: string) => {
  const { [id]: _gone, ...rest } = map;
  return rest;
};

// Apple Intelligence exists on macOS alone: elsewhere the catalogue lists neither it nor its model.
const SYSTEM_MODEL_PROVIDER = "apple_intelligence";
export function catalogHere(catalog: RefineModelCatalog): RefineModelCatalog {
  if (platform() === "macos") return catalog;
  return {
    ...catalog,
    providers: catalog.providers.filter((p) => p.id !== SYSTEM_MODEL_PROVIDER),
    models: catalog.models.filter((m) => m.runtime_provider_id !== SYSTEM_MODEL_PROVIDER),
  };
}

export function useRefineCatalog() {
  const [catalog, setCatalog] = useState<RefineModelCatalog | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<Set<string>>(new Set());
  const [cancelling, setCancelling] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<Record<string, RefineProgress>>({});
  const [speed, setSpeed] = useState<Record<string, SpeedSample>>({});

  const load = useCallback(async (silent: boolean) => {
    if (!silent) setLoading(true);
    try {
      const result = await commands.getRefineModelCatalog();
      if (result.status === "error") throw new Error(String(result.error));
      setCatalog(catalogHere(result.data));
      setError(null);
    } catch (thrown) {
      setError(thrown instanceof Error && thrown.message ? thrown.message : "Failed to load refine models.");
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(false);
    void commands.getActiveRefineInstalls().then(
      (ids) => {
        if (!Array.isArray(ids) || ids.length === 0) return;
        setBusy((b) => new Set([...b, ...ids]));
        setProgress((p) => ({
          ...p,
          ...Object.fromEntries(
            ids.map((id) => [id, { model_id: id, stage: "downloading", downloaded: 0, total: 0, percentage: 0 }]),
          ),
        }));
      },
      () => undefined,
    );
    const poll = setInterval(() => void load(true), POLL_MS);
    return () => clearInterval(poll);
  }, [load]);
  useRefreshOnFocus(() => void load(true), FOCUS_INTERVAL_MS);
  useShellEvent("external-model-storage-changed", () => void load(true));
  // A GGUF file put into the LLM folder by hand is listed as it lands.
  useShellEvent("refine-models-changed", () => void load(true));

  const setStage = useCallback((id: string, stage: string) => {
    setProgress((p) => ({
      ...p,
      [id]: {
        model_id: id,
        stage,
        downloaded: p[id]?.downloaded ?? 0,
        total: p[id]?.total ?? 0,
        percentage: p[id]?.percentage ?? 0,
      },
    }));
  }, []);
  const forget = useCallback((id: string) => {
    setProgress((p) => without(p, id));
    setSpeed((s) => without(s, id));
    setBusy((b) => new Set([...b].filter((x) => x !== id)));
    setCancelling((c) => new Set([...c].filter((x) => x !== id)));
  }, []);

  const onProgress = (payload: RefineProgress) => {
    const id = payload.model_id;
    if (endsTracking(payload.stage)) return forget(id);
    if (payload.stage === "cancelling") setCancelling((c) => new Set([...c, id]));
    setProgress((p) => ({ ...p, [id]: payload }));
    setSpeed((s) => ({ ...s, [id]: nextSpeed(s[id], payload.downloaded ?? 0, Date.now()) }));
  };
  useShellEvent<RefineProgress>("refine-download-progress", ({ payload }) => onProgress(payload));
  useShellEvent<Parameters<typeof fromOllamaPull>[0]>("ollama-pull-progress", ({ payload }) =>
    onProgress(fromOllamaPull(payload)),
  );

  return {
    catalog,
    loading,
    error,
    busy,
    setBusy,
    cancelling,
    setCancelling,
    progress,
    speed,
    setStage,
    forget,
    reload: load,
  };
}
