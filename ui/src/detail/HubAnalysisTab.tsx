// The Speech Analysis tab: one active engine each for file recognition, speaker isolation and
// emotion, with downloads, the Hugging Face token for gated engines and licence checks.
import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { Download, Trash2 } from "lucide-react";
import type {
  HuggingFaceTokenStatus,
  SpeechAnalysisCatalog,
  SpeechAnalysisModelDescriptor,
  SpeechAnalysisSelection,
} from "../bindings/types";
import { commands } from "../bindings/commands";
import { findFileAsrBenchmark, findSpeakerIsolationBenchmark } from "../benchmarks/lookups";
import { ActionButton, IconButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { SegmentedControl } from "../components/SegmentedControl";
import { EmptyState, TextInput } from "../components/SmallParts";
import { useElementById } from "../components/elementById";
import { sortModelList } from "../components/modelListOrder";
import { useShellEvent } from "../lib/useShellEvent";
import { CatalogCard, type CardAction } from "../modelCards/CatalogCard";
import { openUrl } from "../utils/openUrl";
import { LicenceTermsDialog, type LicenceGate } from "./LicenceTermsDialog";
import { HUB_ANALYSIS_TITLE_SLOT, type HubTabProps } from "./hubTabProps";

type Group = "asr" | "diarization" | "emotion";
const GROUPS: readonly [Group, string, string, string][] = [
  [
    "asr",
    "File ASR",
    "Optional Reader transcription ASR engines. These are for long audio and model experiments, not the live dictation hot path.",
    "asr_model_id",
  ],
  [
    "diarization",
    "Speaker Isolation",
    "Speaker diarization engines that assign who-spoke-when labels for file transcripts.",
    "diarization_model_id",
  ],
  [
    "emotion",
    "Emotion",
    "Speech emotion recognition engines that label the dominant emotion of a file transcript.",
    "emotion_model_id",
  ],
];
const TASKS: Record<Group, string[]> = {
  asr: ["asr", "asr_diarization"],
  diarization: ["diarization", "asr_diarization"],
  emotion: ["emotion"],
};
const SELECTION_KEY: Record<Group, keyof SpeechAnalysisSelection> = {
  asr: "asr_model_id",
  diarization: "diarization_model_id",
  emotion: "emotion_model_id",
};

export const ANALYSIS_LICENCE_GATES: Record<string, LicenceGate> = {
  "mlx-sortformer-4spk-v1": {
    label: "CC-BY-NC-4.0",
    terms: "https://huggingface.co/mlx-community/diar_sortformer_4spk-v1-fp16",
  },
  "reverb-diarization-v2": {
    label: "Custom / gated",
    terms: "https://huggingface.co/Revai/reverb-diarization-v2",
    note: "This gated model should only be downloaded after accepting publisher terms and confirming your intended use is allowed.",
  },
};
const FIXED_TRACKED = [
  "mlx-qwen3-asr-0.6b",
  "mlx-qwen3-asr",
  "mlx-qwen3-asr-1.7b",
  "mlx-fireredasr2-aed",
  "mlx-vibevoice-asr-bf16",
];
const CANCELLED = "Download cancelled.";

interface Progress {
  phase: string;
  downloaded_bytes: number;
  total_bytes: number;
  error?: string | null;
}

const without = <T,>(set: Set<T>, value: T) => new Set([...set].filter((v) => v !== value));
const spaced = (text: string | null | undefined) => (text ?? "").replace(/_/g, " ");

export function inGroup(model: SpeechAnalysisModelDescriptor, group: Group): boolean {
  return TASKS[group].includes(model.task);
}

export function HubAnalysisTab(props: Partial<HubTabProps>) {
  const { t } = useTranslation();
  const [catalog, setCatalog] = useState<SpeechAnalysisCatalog | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [progress, setProgress] = useState<Record<string, Progress>>({});
  const [active, setActive] = useState<Set<string>>(new Set());
  const [cancelling, setCancelling] = useState<Set<string>>(new Set());
  const [group, setGroup] = useState<Group>("asr");
  const [access, setAccess] = useState<SpeechAnalysisModelDescriptor | null>(null);
  const [licence, setLicence] = useState<SpeechAnalysisModelDescriptor | null>(null);
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const titleSlot = useElementById(HUB_ANALYSIS_TITLE_SLOT);
  const switcherRow = useRef<HTMLDivElement>(null);
  const onAnalysisTitle = props.onAnalysisTitle;
  const groupLabel = GROUPS.find(([id]) => id === group)![1];
  const search = (props.searchQuery ?? "").trim().toLowerCase();
  const source = props.filters?.providerFilter ?? "all";

  const reload = useCallback(async () => {
    const result = await commands.getSpeechAnalysisCatalog();
    if (result.status === "error") return setError(String(result.error));
    setCatalog(result.data);
  }, []);
  useEffect(() => {
    void reload();
    void commands.getActiveSpeechAnalysisDownloads().then(
      (ids) => setActive(new Set(ids)),
      () => undefined,
    );
  }, [reload]);

  const clear = (id: string) => {
    setProgress(({ [id]: _gone, ...rest }) => rest);
    setActive((a) => without(a, id));
    setCancelling((c) => without(c, id));
  };
  const tracked = (id: string) => FIXED_TRACKED.includes(id) || (catalog?.models ?? []).some((m) => m.id === id);
  useShellEvent("external-model-storage-changed", () => void reload());
  useShellEvent<{ model_id: string } & Progress>("speech-analysis-download-progress", ({ payload }) => {
    const id = payload.model_id;
    setProgress((p) => ({ ...p, [id]: payload }));
    const final = ["complete", "failed", "cancelled"].includes(payload.phase);
    setActive((a) => (final ? without(a, id) : new Set([...a, id])));
    if (payload.phase === "cancelling") setCancelling((c) => new Set([...c, id]));
    if (final) setCancelling((c) => without(c, id));
    if (payload.phase === "complete") void reload();
    if (payload.phase === "cancelled") {
      setProgress(({ [id]: _gone, ...rest }) => rest);
      void reload();
    }
    if (payload.phase === "failed" && payload.error) setError(payload.error);
  });
  useShellEvent<{ model_id: string; downloaded: number; total: number }>("model-download-progress", ({ payload }) => {
    if (!tracked(payload.model_id)) return;
    setProgress((p) => ({
      ...p,
      [payload.model_id]: { phase: "downloading", downloaded_bytes: payload.downloaded, total_bytes: payload.total },
    }));
    setActive((a) => new Set([...a, payload.model_id]));
  });
  // A recognition model's end of life, for the ids this tab tracks only.
  const ended = ({ payload }: { payload: string }) => {
    if (!tracked(payload)) return;
    clear(payload);
    void reload();
  };
  useShellEvent<string>("model-download-complete", ended);
  useShellEvent<string>("model-download-cancelled", ended);
  useShellEvent<string>("model-deleted", ended);

  const select = async (model: SpeechAnalysisModelDescriptor) => {
    if (!catalog || busy) return;
    setBusy(model.id);
    setError(null);
    const next = { ...catalog.selection, [SELECTION_KEY[group]]: model.id };
    try {
      const result = await commands.setSpeechAnalysisSelection(
        next.asr_model_id,
        next.diarization_model_id,
        next.emotion_model_id,
      );
      if (result.status === "error") setError(String(result.error));
      else setCatalog((c) => (c ? { ...c, selection: result.data } : c));
    } finally {
      setBusy(null);
    }
  };
  const download = async (model: SpeechAnalysisModelDescriptor) => {
    if (busy || active.has(model.id)) return;
    setBusy(model.id);
    setActive((a) => new Set([...a, model.id]));
    setProgress((p) => ({ ...p, [model.id]: { phase: "preparing", downloaded_bytes: 0, total_bytes: 0 } }));
    try {
      const result = await commands.downloadSpeechAnalysisModel(model.id);
      if (result.status === "ok") return void (await reload());
      const message = String(result.error);
      if (message === CANCELLED) setProgress(({ [model.id]: _gone, ...rest }) => rest);
      else {
        setError(message);
        setProgress((p) => ({
          ...p,
          [model.id]: { phase: "failed", downloaded_bytes: 0, total_bytes: 0, error: message },
        }));
      }
      setActive((a) => without(a, model.id));
      setCancelling((c) => without(c, model.id));
    } finally {
      setBusy(null);
    }
  };
  const request = (model: SpeechAnalysisModelDescriptor) => {
    setConfirmDelete(null);
    if (model.gated && !model.installed) return setAccess(model);
    if (ANALYSIS_LICENCE_GATES[model.id] && !model.installed) return setLicence(model);
    void download(model);
  };
  const afterAccess = (model: SpeechAnalysisModelDescriptor) => {
    setAccess(null);
    if (ANALYSIS_LICENCE_GATES[model.id]) setLicence(model);
    else void download(model);
  };
  const cancel = async (model: SpeechAnalysisModelDescriptor) => {
    if (!active.has(model.id)) return;
    setCancelling((c) => new Set([...c, model.id]));
    const result = await commands.cancelSpeechAnalysisDownload(model.id);
    if (result.status === "error") {
      setCancelling((c) => without(c, model.id));
      setError(String(result.error));
    }
  };
  const remove = async (model: SpeechAnalysisModelDescriptor) => {
    const result = await commands.deleteSpeechAnalysisModel(model.id);
    if (result.status === "error") return setError(String(result.error));
    setConfirmDelete(null);
    await reload();
  };

  // Without the hub's title slot, the tab names its group in the hub's tab bar once the
  // switcher has scrolled behind the sticky header.
  useEffect(() => {
    if (titleSlot || !onAnalysisTitle) return;
    const row = switcherRow.current;
    const scroller = (() => {
      for (let node = row?.parentElement ?? null; node; node = node.parentElement) {
        if (/(auto|scroll)/.test(getComputedStyle(node).overflowY)) return node;
      }
      return null;
    })();
    const report = () => {
      const header = document.querySelector("[data-model-hub-sticky-header]")?.getBoundingClientRect();
      const box = row?.getBoundingClientRect();
      onAnalysisTitle(
        header && box && box.bottom <= header.bottom
          ? t(`modelHub.analysis.${group}.title`, { defaultValue: groupLabel })
          : null,
      );
    };
    report();
    scroller?.addEventListener("scroll", report);
    window.addEventListener("resize", report);
    return () => {
      scroller?.removeEventListener("scroll", report);
      window.removeEventListener("resize", report);
      onAnalysisTitle(null);
    };
  }, [titleSlot, onAnalysisTitle, group, groupLabel, t]);

  const selectedId = catalog?.selection[SELECTION_KEY[group]];
  const shown = (catalog?.models ?? []).filter(
    (m) =>
      inGroup(m, group) &&
      (source === "all" || m.source_kind === source) &&
      (!search ||
        [m.label, m.provider, m.repo_id, m.description, m.engine, m.runtime].join(" ").toLowerCase().includes(search)),
  );
  const benchmark = (m: SpeechAnalysisModelDescriptor) =>
    group === "asr" ? findFileAsrBenchmark(m.id) : findSpeakerIsolationBenchmark(m.id);
  const accessors = {
    label: (m: SpeechAnalysisModelDescriptor) => m.label,
    active: (m: SpeechAnalysisModelDescriptor) => m.id === selectedId,
    installed: (m: SpeechAnalysisModelDescriptor) => m.installed,
    runnable: (m: SpeechAnalysisModelDescriptor) =>
      m.installed && (m.readiness === "ready" || m.readiness === "built_in"),
    inProgress: (m: SpeechAnalysisModelDescriptor) => active.has(m.id),
    gated: (m: SpeechAnalysisModelDescriptor) => m.gated,
    blocked: (m: SpeechAnalysisModelDescriptor) => m.readiness === "blocked",
    rank: (m: SpeechAnalysisModelDescriptor) => benchmark(m)?.rank,
    latencyMs: (m: SpeechAnalysisModelDescriptor) => benchmark(m)?.latencyMs,
    providerRank: (m: SpeechAnalysisModelDescriptor) => (m.source_kind === "built_in" ? 0 : 1),
  };
  const sort = props.sortMode ?? "best_match";
  const downloaded = sortModelList(
    shown.filter((m) => m.installed || active.has(m.id)),
    "downloaded",
    sort,
    accessors,
  );
  const rest = shown.filter((m) => !m.installed && !active.has(m.id));
  const available = sortModelList(
    rest.filter((m) => m.readiness !== "blocked"),
    "available",
    sort,
    accessors,
  );
  const unavailable = sortModelList(
    rest.filter((m) => m.readiness === "blocked"),
    "available",
    sort,
    accessors,
  );

  const switcher = (
    <SegmentedControl
      ariaLabel={t("modelHub.analysis.viewSwitcherLabel", { defaultValue: "Speech analysis view" })}
      value={group}
      onChange={(g) => setGroup(g as Group)}
      items={GROUPS.map(([id, label]) => ({
        value: id,
        label: t(`modelHub.analysis.${id}.title`, { defaultValue: label }),
      }))}
    />
  );
  const card = (model: SpeechAnalysisModelDescriptor) => (
    <AnalysisCard
      key={model.id}
      model={model}
      selected={model.id === selectedId}
      group={group}
      busy={busy !== null}
      downloading={active.has(model.id)}
      cancelling={cancelling.has(model.id)}
      progress={progress[model.id]}
      confirming={confirmDelete === model.id}
      onPress={() => {
        if (busy || active.has(model.id) || model.readiness === "blocked" || confirmDelete) return;
        if (model.downloadable && !model.installed) request(model);
        else void select(model);
      }}
      onDownload={() => request(model)}
      onAskDelete={() => setConfirmDelete(model.id)}
      onKeep={() => setConfirmDelete(null)}
      onDelete={() => void remove(model)}
      onCancel={() => void cancel(model)}
      onDismiss={() => setProgress(({ [model.id]: _gone, ...others }) => others)}
    />
  );
  const description = GROUPS.find(([id]) => id === group)![2];
  return (
    <div className="hub-analysis" data-testid="hub-analysis">
      {titleSlot ? createPortal(switcher, titleSlot) : <div ref={switcherRow}>{switcher}</div>}
      <p className="ai-setup__hint">{t(`modelHub.analysis.${group}.description`, { defaultValue: description })}</p>
      {error && (
        <div role="alert" className="hub-ocr__error">
          {error}
          <ActionButton size="sm" variant="secondary" onClick={() => setError(null)}>
            {t("common.dismiss", { defaultValue: "Dismiss" })}
          </ActionButton>
        </div>
      )}
      {!catalog ? (
        <EmptyState
          title={t("modelHub.analysis.loading", { defaultValue: "Loading speech analysis engines…" })}
          description={error ?? undefined}
        />
      ) : shown.length === 0 ? (
        <EmptyState
          title="No speech analysis engines match the search."
          description="Clear the search field to show all available engines."
        />
      ) : (
        <>
          {downloaded.length > 0 && (
            <div className="hub-ocr__grid" data-testid="analysis-downloaded">
              {downloaded.map(card)}
            </div>
          )}
          {available.length > 0 && (
            <section data-testid="analysis-available">
              <h3 className="refine-models__heading">Available to Download</h3>
              <div className="hub-ocr__grid">{available.map(card)}</div>
            </section>
          )}
          {unavailable.length > 0 && (
            <section data-testid="analysis-unavailable">
              <h3 className="refine-models__heading">Unavailable</h3>
              <div className="hub-ocr__grid">{unavailable.map(card)}</div>
            </section>
          )}
        </>
      )}
      {access && (
        <HuggingFaceAccessDialog
          model={access}
          onClose={() => setAccess(null)}
          onContinue={() => afterAccess(access)}
        />
      )}
      {licence && (
        <LicenceTermsDialog
          modelName={licence.label}
          gate={ANALYSIS_LICENCE_GATES[licence.id]}
          onCancel={() => setLicence(null)}
          onConfirm={() => {
            const model = licence;
            setLicence(null);
            void download(model);
          }}
        />
      )}
    </div>
  );
}

function HuggingFaceAccessDialog({
  model,
  onClose,
  onContinue,
}: {
  model: SpeechAnalysisModelDescriptor;
  onClose: () => void;
  onContinue: () => void;
}) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<HuggingFaceTokenStatus | null>(null);
  const [draft, setDraft] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    void commands.getHuggingFaceTokenStatus().then(
      (result) =>
        result.status === "ok"
          ? setStatus(result.data)
          : (setStatus({ configured: false, source: null }), setError(String(result.error))),
      (thrown: unknown) => setError(String(thrown)),
    );
  }, []);
  const confirm = async () => {
    if (!draft.trim() && !status?.configured) {
      return setError(
        t("modelHub.analysis.hfAccess.tokenRequired", {
          defaultValue: "Paste a Hugging Face read token, or save one with the HF CLI first.",
        }),
      );
    }
    setBusy(true);
    try {
      if (draft.trim()) {
        const saved = await commands.setHuggingFaceToken(draft.trim());
        if (saved.status === "error") return setError(String(saved.error));
        setStatus(saved.data);
        setDraft("");
      }
      onContinue();
    } finally {
      setBusy(false);
    }
  };
  const title = t("modelHub.analysis.hfAccess.title", {
    defaultValue: "Hugging Face access for {{modelName}}",
    modelName: model.label,
  });
  return (
    <ModalFrame
      label={title}
      className="phrase-key-dialog"
      initialFocus="input"
      onEscape={onClose}
      escapeDisabled={busy}
      onBackdrop={() => !busy && onClose()}
    >
      <h3>{title}</h3>
      <TextInput
        type="password"
        aria-label={t("modelHub.analysis.hfAccess.tokenLabel", { defaultValue: "Hugging Face token" })}
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
      />
      <button
        type="button"
        className="link-button"
        onClick={() => void commands.openSpeechAnalysisModelAccessPage(model.id)}
      >
        {t("modelHub.analysis.hfAccess.openPage", { defaultValue: "Open access page" })}
      </button>
      {error && (
        <p role="alert" className="phrase-key-dialog__error">
          {error}
        </p>
      )}
      <div className="phrase-key-dialog__actions">
        <ActionButton variant="secondary" disabled={busy} onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={busy} onClick={() => void confirm()}>
          {t("modelHub.analysis.hfAccess.continue", { defaultValue: "Continue" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

const PHASE_TITLES: Record<string, string> = {
  failed: "Setup failed",
  cancelling: "Cancelling download...",
  recovering: "Resuming model download...",
  "downloading-related-assets": "Downloading required extra files...",
  "installing-model": "Installing model files...",
  "installing-runtime": "Installing required runtime...",
  complete: "Ready to use",
};
const NOT_CANCELLABLE = new Set([
  "installing-model",
  "installing-runtime",
  "verifying-runtime",
  "complete",
  "failed",
  "cancelled",
  "cancelling",
]);
const ACTIVE_DETAIL: Record<Group, string> = {
  asr: "Currently selected for Reader transcription ASR.",
  diarization: "Currently selected for speaker isolation.",
  emotion: "Currently selected for emotion recognition.",
};

interface CardProps {
  model: SpeechAnalysisModelDescriptor;
  selected: boolean;
  group: Group;
  busy: boolean;
  downloading: boolean;
  cancelling: boolean;
  progress: Progress | undefined;
  confirming: boolean;
  onPress: () => void;
  onDownload: () => void;
  onAskDelete: () => void;
  onKeep: () => void;
  onDelete: () => void;
  onCancel: () => void;
  onDismiss: () => void;
}

function AnalysisCard(p: CardProps) {
  const { t } = useTranslation();
  const { model, progress } = p;
  const blocked = model.readiness === "blocked";
  const failed = progress?.phase === "failed";
  let action: CardAction | undefined;
  if (model.downloadable && !model.installed && !p.downloading) {
    action = {
      kind: "custom",
      node: (
        <IconButton
          aria-label={t("modelHub.analysis.actions.download", {
            defaultValue: "Download {{modelName}}",
            modelName: model.label,
          })}
          disabled={p.busy || blocked}
          onClick={(e) => {
            e.stopPropagation();
            p.onDownload();
          }}
        >
          <Download size={14} aria-hidden="true" />
        </IconButton>
      ),
    };
  } else if (model.downloadable && model.installed && model.storage_location !== "external" && !p.confirming) {
    action = {
      kind: "custom",
      node: (
        <IconButton
          tone="danger"
          aria-label={t("modelHub.analysis.actions.delete", {
            defaultValue: "Delete {{modelName}}",
            modelName: model.label,
          })}
          disabled={p.busy}
          onClick={(e) => {
            e.stopPropagation();
            p.onAskDelete();
          }}
        >
          <Trash2 size={14} aria-hidden="true" />
        </IconButton>
      ),
    };
  }
  const showBlock = progress && (p.downloading || failed);
  const phase = p.cancelling ? "cancelling" : (progress?.phase ?? "");
  const percentage =
    phase === "installing-model"
      ? 100
      : progress && progress.total_bytes > 0
        ? Math.min(100, Math.round((progress.downloaded_bytes / progress.total_bytes) * 100))
        : null;
  return (
    <CatalogCard
      title={model.label}
      providerId={
        model.provider.trim().toLowerCase() === "wim dax"
          ? "wim_dax"
          : model.source_kind === "hugging_face"
            ? "huggingface"
            : "generic"
      }
      subline={model.provider}
      titleBadges={
        <>
          {blocked && (
            <span className="chip chip--secondary" title={model.description}>
              {t("testing.status.blocked", { defaultValue: "Blocked" })}
            </span>
          )}
          {ANALYSIS_LICENCE_GATES[model.id] && (
            <span className="chip chip--secondary">
              {t("modelHub.licenseGate.badge", { defaultValue: "Restricted license" })}
            </span>
          )}
        </>
      }
      headerBadges={
        p.selected
          ? [
              {
                id: "active",
                label: t("common.active", { defaultValue: "Active" }),
                detail: ACTIVE_DETAIL[p.group],
                tone: "success",
              },
            ]
          : []
      }
      description={model.description}
      chips={[
        ...(model.size_hint_label ? [{ id: "size", label: model.size_hint_label, variant: "secondary" as const }] : []),
        ...(model.gated
          ? [
              {
                id: "gated",
                label: t("modelHub.analysis.meta.gated", { defaultValue: "HF token" }),
                variant: "secondary" as const,
                detail: "Requires accepted Hugging Face terms and a local HF token.",
              },
            ]
          : []),
        {
          id: "engine",
          label: spaced(model.engine),
          variant: "secondary" as const,
          detail: "Runtime family used by this engine.",
        },
      ]}
      footerMeta={[
        model.provider,
        spaced(model.runtime),
        spaced(model.source_kind),
        model.downloadable && !model.installed ? "weights not downloaded" : spaced(model.readiness),
        model.license_label ?? "",
        model.repo_id ?? "",
      ].filter(Boolean)}
      sourceLinks={
        model.source_url
          ? [{ label: t("modelHub.sourceLink", { defaultValue: "Open model source" }), url: model.source_url }]
          : undefined
      }
      onOpenLink={(url) => void openUrl(url)}
      action={action}
      active={p.selected}
      downloadState={
        showBlock
          ? {
              state: failed ? "failed" : "downloading",
              title:
                PHASE_TITLES[phase] ??
                t("modelHub.downloadStatus.downloadingModelFiles", { defaultValue: "Downloading model files..." }),
              progress: percentage,
              error: progress?.error ?? undefined,
              cancellable: !NOT_CANCELLABLE.has(phase),
              onCancel: p.onCancel,
              onRetry: p.onDownload,
              onDismiss: p.onDismiss,
            }
          : undefined
      }
      footerExtra={
        p.confirming
          ? {
              message: `Delete downloaded weights? ${model.label} will be removed from Wim Dax's local model store. You can download it again later.`,
              buttons: [
                { label: t("common.cancel", { defaultValue: "Cancel" }), onClick: p.onKeep, variant: "secondary" },
                {
                  label: t("modelSelector.confirmDelete", { defaultValue: "Delete" }),
                  onClick: p.onDelete,
                  variant: "danger",
                },
              ],
            }
          : undefined
      }
      onSelect={blocked ? undefined : p.onPress}
    />
  );
}
