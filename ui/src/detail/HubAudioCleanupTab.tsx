// The Audio Cleanup tab: the four noise-removal engines of Enhance Audio, two of which need a
// one-time runtime set-up, and the engine Enhance Audio uses.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { EmptyState } from "../components/SmallParts";
import { ModelListToolbar, sortOptions } from "../components/ModelListToolbar";
import { sortModelList } from "../components/modelListOrder";
import {
  ENHANCE_ENGINES,
  readEngineChoice,
  subscribeEngineChoice,
  writeEngineChoice,
  type EnhanceEngineId,
} from "../enhanceAudio/engineChoice";
import { invoke } from "../lib/invoke";
import { useShellEvent } from "../lib/useShellEvent";
import { CatalogCard, type CardAction } from "../modelCards/CatalogCard";
import type { DownloadStateProps } from "../modelCards/DownloadState";
import type { HubTabProps } from "./hubTabProps";

type Engine = (typeof ENHANCE_ENGINES)[number];

interface DemucsStatus {
  runtime_installed: boolean;
  model_installed: boolean;
}
interface ArtifactProgress {
  domain: string;
  artifact_id: string;
  phase: string;
  percentage?: number | null;
  total_bytes?: number | null;
  error?: string | null;
}

/** A thrown command error as the text to show. */
export function thrownText(thrown: unknown, fallback: string): string {
  if (typeof thrown === "string" && thrown.trim()) return thrown;
  if (thrown instanceof Error && thrown.message.trim()) return thrown.message;
  return fallback;
}

const SEARCH_WORDS = (engine: Engine) =>
  [engine.name, engine.description, engine.id, engine.id, engine.builtIn ? "built-in bundled" : "neural setup download"]
    .join(" ")
    .toLowerCase();

const CHIPS: Record<EnhanceEngineId, string[]> = {
  rnnoise: ["Real-time", "Neural"],
  spectral: ["Whole-file", "Adjustable"],
  demucs: ["Vocal stem", "MLX"],
  deepfilternet: ["Full-band 48 kHz", "State-of-the-art"],
};
const FOOTER: Record<EnhanceEngineId, string> = {
  rnnoise: "Bundled with Wim Dax",
  spectral: "Bundled with Wim Dax",
  demucs: "MLX Swift runtime · downloads on setup",
  deepfilternet: "Local Python runtime · downloads on first use",
};
const FINAL = new Set(["complete", "failed", "cancelled"]);

export function HubAudioCleanupTab(props: Partial<HubTabProps>) {
  const { t } = useTranslation();
  const [chosen, setChosen] = useState<EnhanceEngineId>(readEngineChoice);
  const [denoise, setDenoise] = useState<boolean | null>(null);
  const [demucs, setDemucs] = useState<DemucsStatus | null>(null);
  const [demucsProgress, setDemucsProgress] = useState<ArtifactProgress | null>(null);
  const [running, setRunning] = useState<Partial<Record<EnhanceEngineId, boolean>>>({});
  const [cancelling, setCancelling] = useState<Partial<Record<EnhanceEngineId, boolean>>>({});
  const [errors, setErrors] = useState<Partial<Record<EnhanceEngineId, string>>>({});
  const [ownSort, setOwnSort] = useState("best_match");
  const sort = props.sortMode ?? ownSort;
  const setSort = props.setSortMode ?? setOwnSort;
  const search = (props.searchQuery ?? "").trim().toLowerCase();

  const check = useCallback(async () => {
    await Promise.all([
      invoke<{ installed: boolean }>("denoise_runtime_status").then(
        (s) => setDenoise(!!s?.installed),
        () => setDenoise(false),
      ),
      invoke<DemucsStatus>("demucs_runtime_status").then(setDemucs, () =>
        setDemucs({ runtime_installed: false, model_installed: false }),
      ),
    ]);
  }, []);
  useEffect(() => {
    void check();
    return subscribeEngineChoice(setChosen);
  }, [check]);
  useShellEvent("external-model-storage-changed", () => void check());
  useShellEvent<ArtifactProgress>("artifact-download-progress", ({ payload }) => {
    if (payload.domain !== "audio_cleanup" || payload.artifact_id !== "demucs") return;
    setDemucsProgress(payload);
    if (!FINAL.has(payload.phase)) return;
    setRunning((r) => ({ ...r, demucs: false }));
    if (payload.phase === "failed" && payload.error) setErrors((e) => ({ ...e, demucs: payload.error! }));
    void check();
  });

  const choose = (id: EnhanceEngineId) => {
    writeEngineChoice(id);
    setChosen(id);
  };
  const available = (id: EnhanceEngineId) =>
    id === "demucs"
      ? !!demucs?.runtime_installed && !!demucs?.model_installed
      : id === "deepfilternet"
        ? denoise === true
        : true;
  const unknown = (id: EnhanceEngineId) =>
    id === "demucs" ? demucs === null : id === "deepfilternet" ? denoise === null : false;

  const setUpDeepFilterNet = async () => {
    if (running.deepfilternet) return;
    setRunning((r) => ({ ...r, deepfilternet: true }));
    setErrors((e) => ({ ...e, deepfilternet: undefined }));
    try {
      await invoke("prepare_denoise_runtime");
      setDenoise(true);
      choose("deepfilternet");
    } catch (thrown) {
      const text = thrownText(
        thrown,
        t("modelHub.audioCleanup.installFailed", { defaultValue: "Failed to set up the DeepFilterNet runtime." }),
      );
      if (!text.toLowerCase().includes("cancel")) setErrors((e) => ({ ...e, deepfilternet: text }));
      setDenoise(false);
    } finally {
      setRunning((r) => ({ ...r, deepfilternet: false }));
      setCancelling((c) => ({ ...c, deepfilternet: false }));
      void check();
    }
  };
  const setUpDemucs = async () => {
    if (running.demucs) return;
    setRunning((r) => ({ ...r, demucs: true }));
    setErrors((e) => ({ ...e, demucs: undefined }));
    setDemucsProgress({ domain: "audio_cleanup", artifact_id: "demucs", phase: "preparing" });
    try {
      const status = await invoke<DemucsStatus>("prepare_demucs_runtime");
      setDemucs(status);
      setDemucsProgress({ domain: "audio_cleanup", artifact_id: "demucs", phase: "complete", percentage: 100 });
      if (status.runtime_installed && status.model_installed) choose("demucs");
    } catch (thrown) {
      const text = thrownText(thrown, "Failed to set up Demucs.");
      const cancelled = text.toLowerCase().includes("cancel");
      setDemucsProgress({
        domain: "audio_cleanup",
        artifact_id: "demucs",
        phase: cancelled ? "cancelled" : "failed",
        error: cancelled ? null : text,
      });
      if (!cancelled) setErrors((e) => ({ ...e, demucs: text }));
    } finally {
      setRunning((r) => ({ ...r, demucs: false }));
      setCancelling((c) => ({ ...c, demucs: false }));
      void check();
    }
  };
  const cancel = async (id: EnhanceEngineId) => {
    setCancelling((c) => ({ ...c, [id]: true }));
    try {
      if (id === "demucs") await invoke("cancel_artifact_download", { domain: "audio_cleanup", artifactId: "demucs" });
      else await invoke("cancel_denoise_runtime_setup");
    } catch (thrown) {
      setCancelling((c) => ({ ...c, [id]: false }));
      setErrors((e) => ({
        ...e,
        [id]: thrownText(
          thrown,
          id === "demucs" ? "Could not cancel Demucs setup." : "Could not cancel DeepFilterNet setup.",
        ),
      }));
    }
  };
  const setUp = (id: EnhanceEngineId) => void (id === "demucs" ? setUpDemucs() : setUpDeepFilterNet());

  const shown = ENHANCE_ENGINES.filter((e) => !search || SEARCH_WORDS(e).includes(search));
  const accessors = {
    label: (e: Engine) => e.name,
    active: (e: Engine) => e.id === chosen,
    installed: (e: Engine) => available(e.id),
    runnable: (e: Engine) => available(e.id),
    inProgress: (e: Engine) => !!running[e.id] || unknown(e.id),
    recommended: (e: Engine) => e.id === "rnnoise",
    providerRank: (e: Engine) => (e.id === "rnnoise" ? 0 : e.id === "spectral" ? 1 : 2),
  };
  const ready = sortModelList(
    shown.filter((e) => available(e.id)),
    "downloaded",
    sort,
    accessors,
  );
  const needsSetUp = sortModelList(
    shown.filter((e) => !available(e.id)),
    "available",
    sort,
    accessors,
  );
  const sorts = sortOptions(t);

  const block = (engine: Engine): DownloadStateProps | undefined => {
    const id = engine.id;
    const error = errors[id];
    if (id === "demucs") {
      const phase = demucs === null ? "checking" : (demucsProgress?.phase ?? null);
      if (!running.demucs && !error && demucs !== null) return undefined;
      const title = cancelling.demucs
        ? "Cancelling Demucs setup..."
        : ((
            {
              checking: "Checking Demucs setup...",
              "downloading-runtime": "Downloading Demucs Swift runtime...",
              "preparing-model": "Preparing Demucs model download...",
              "downloading-model": "Downloading HTDemucs weights...",
              "installing-runtime": "Installing Demucs...",
              "installing-model": "Installing Demucs...",
            } as Record<string, string>
          )[phase ?? ""] ?? "Setting up Demucs...");
      const known =
        demucsProgress?.total_bytes && demucsProgress.percentage !== null && demucsProgress.percentage !== undefined;
      return {
        state: error ? "failed" : "downloading",
        title,
        error,
        progress: known ? Math.round(demucsProgress!.percentage!) : null,
        cancellable: !!running.demucs && !FINAL.has(phase ?? ""),
        onCancel: () => void cancel("demucs"),
        onRetry: () => setUp("demucs"),
        onDismiss: () => {
          setErrors((e) => ({ ...e, demucs: undefined }));
          setDemucsProgress(null);
        },
      };
    }
    if (id === "deepfilternet") {
      if (!running.deepfilternet && !error && denoise !== null) return undefined;
      const title =
        denoise === null
          ? "Checking DeepFilterNet setup…"
          : cancelling.deepfilternet
            ? "Cancelling DeepFilterNet setup…"
            : "Setting up DeepFilterNet… (one-time)";
      return {
        state: error ? "failed" : "downloading",
        title,
        error,
        progress: null,
        cancellable: !!running.deepfilternet,
        onCancel: () => void cancel("deepfilternet"),
        onRetry: () => setUp("deepfilternet"),
        onDismiss: () => setErrors((e) => ({ ...e, deepfilternet: undefined })),
      };
    }
    return undefined;
  };

  const card = (engine: Engine) => {
    const id = engine.id;
    const busy = !!running[id] || !!cancelling[id] || unknown(id);
    let action: CardAction | undefined;
    if (!available(id) && !running[id] && !cancelling[id]) {
      action =
        id === "demucs"
          ? {
              kind: "acquire",
              sizeLabel: "~240 MB runtime + weights",
              buttonLabel: "Set up Demucs",
              onClick: () => setUp(id),
            }
          : {
              kind: "acquire",
              sizeLabel: "PyTorch + model",
              buttonLabel: "Set up DeepFilterNet",
              onClick: () => setUp(id),
            };
    }
    return (
      <CatalogCard
        key={id}
        title={t(`dictate.enhanceAudio.engine.${id}`, { defaultValue: engine.name })}
        providerId={id}
        subline={engine.builtIn ? "Built-in · No download" : "Neural · One-time setup"}
        headerBadges={[
          ...(id === chosen
            ? [{ id: "active", label: t("common.active", { defaultValue: "Active" }), tone: "success" as const }]
            : []),
          ...(engine.builtIn ? [{ id: "builtin", label: "Built-in", tone: "muted" as const }] : []),
        ]}
        description={t(`dictate.enhanceAudio.engine.${id}Hint`, { defaultValue: engine.description })}
        chips={["On-device", ...CHIPS[id]].map((label) => ({ id: label, label, variant: "secondary" as const }))}
        footerMeta={[FOOTER[id]]}
        action={action}
        active={id === chosen}
        downloadState={block(engine)}
        onSelect={() => {
          if (busy) return;
          if (!available(id)) return setUp(id);
          if (id !== chosen) choose(id);
        }}
      />
    );
  };

  return (
    <div className="hub-cleanup" data-testid="hub-cleanup">
      <ModelListToolbar
        sort={{
          value: sort,
          options: sorts,
          onChange: setSort,
          label: sorts.find((o) => o.value === sort)?.label ?? "",
        }}
      />
      {shown.length === 0 ? (
        <EmptyState
          title="No cleanup engines match the search."
          description="Clear the search field to show all engines."
        />
      ) : (
        <>
          {ready.length > 0 && (
            <div className="hub-ocr__grid" data-testid="cleanup-ready">
              {ready.map(card)}
            </div>
          )}
          {needsSetUp.length > 0 && (
            <section data-testid="cleanup-setup">
              <h3 className="refine-models__heading">
                {t("modelHub.sections.available", { defaultValue: "Available to Download" })}
              </h3>
              <div className="hub-ocr__grid">{needsSetUp.map(card)}</div>
            </section>
          )}
        </>
      )}
    </div>
  );
}
