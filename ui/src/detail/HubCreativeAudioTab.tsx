// The Creative Audio tab: local generators of music, ambience, effects, songs and compositions
// for the story studio, downloaded, removed and chosen here.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Download, Trash2 } from "lucide-react";
import type { CreativeAudioModelCatalog, CreativeAudioModelDescriptor } from "../bindings/types";
import { ActionButton, IconButton } from "../components/ActionButton";
import { EmptyState } from "../components/SmallParts";
import { storageLocationChip, type Chip } from "../components/modelChips";
import { ModelListToolbar, sortOptions } from "../components/ModelListToolbar";
import { sortModelList } from "../components/modelListOrder";
import { invoke } from "../lib/invoke";
import { useShellEvent } from "../lib/useShellEvent";
import { CatalogCard, type CardAction } from "../modelCards/CatalogCard";
import { openUrl } from "../utils/openUrl";
import { thrownText } from "./HubAudioCleanupTab";
import { LicenceTermsDialog, type LicenceGate } from "./LicenceTermsDialog";
import type { HubTabProps } from "./hubTabProps";

type Model = CreativeAudioModelDescriptor;
const MODE_NAMES: Record<string, string> = {
  composition: "Composition",
  song: "Song",
  music: "Music",
  ambience: "Ambience",
};
export const modeName = (mode: string) => MODE_NAMES[mode] ?? "SFX";
const MODES = ["sfx", "ambience", "music", "song", "composition"];

export function creativeLicenceGate(model: Pick<Model, "license_label" | "source_url">): LicenceGate | null {
  const label = model.license_label ?? "";
  if (label.includes("CC-BY-NC")) {
    return {
      label,
      terms: model.source_url,
      note: "Generated music, SFX, ambience, and song output must follow the publisher's license and any attribution or non-commercial restrictions.",
    };
  }
  const lower = label.toLowerCase();
  if (lower.includes("community license") || lower.includes("custom")) {
    return {
      label,
      terms: model.source_url,
      note: "Review the model publisher's terms before using generated audio in commercial, distributed, or public projects.",
    };
  }
  return null;
}

interface Progress {
  phase: string;
  percentage?: number | null;
  error?: string | null;
}
const PHASES: Record<string, string> = {
  "downloading-runtime": "Downloading required runtime...",
  "installing-runtime": "Installing MLX runtime...",
  "downloading-weights": "Downloading model weights...",
  complete: "Ready to use",
  cancelled: "Download cancelled",
  cancelling: "Cancelling download...",
};
const FINAL = new Set(["complete", "failed", "cancelled"]);
const without = (set: Set<string>, id: string) => new Set([...set].filter((x) => x !== id));

export function HubCreativeAudioTab(props: Partial<HubTabProps>) {
  const { t } = useTranslation();
  const [catalog, setCatalog] = useState<CreativeAudioModelCatalog | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [active, setActive] = useState<Set<string>>(new Set());
  const [cancelling, setCancelling] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<Record<string, Progress>>({});
  const [confirming, setConfirming] = useState<string | null>(null);
  const [licence, setLicence] = useState<Model | null>(null);
  const [ownMode, setOwnMode] = useState("all");
  const [ownSort, setOwnSort] = useState("best_match");
  const mode = props.filters?.providerFilter ?? ownMode;
  const setMode = props.setProviderFilter ?? setOwnMode;
  const sort = props.sortMode ?? ownSort;
  const setSort = props.setSortMode ?? setOwnSort;
  const search = (props.searchQuery ?? "").trim().toLowerCase();

  const reload = useCallback(async () => {
    try {
      setCatalog(await invoke<CreativeAudioModelCatalog>("get_creative_audio_model_catalog"));
    } catch (thrown) {
      setError(thrownText(thrown, "Could not load creative audio models."));
    }
  }, []);
  useEffect(() => {
    void reload();
    invoke<string[]>("get_active_creative_audio_downloads").then(
      (ids) => setActive(new Set(ids)),
      (thrown: unknown) => console.error("Failed to rehydrate creative audio downloads:", thrown),
    );
  }, [reload]);
  useShellEvent("external-model-storage-changed", () => void reload());
  useShellEvent<{ model_id: string } & Progress>("creative-audio-download-progress", ({ payload }) => {
    const id = payload.model_id;
    setProgress((p) => ({ ...p, [id]: payload }));
    if (FINAL.has(payload.phase)) {
      setActive((a) => without(a, id));
      setCancelling((c) => without(c, id));
    } else {
      setActive((a) => new Set([...a, id]));
      if (payload.phase === "cancelling") setCancelling((c) => new Set([...c, id]));
    }
    if (payload.phase === "complete" || payload.phase === "cancelled") void reload();
    if (payload.phase === "failed" && payload.error) setError(payload.error);
  });

  const download = async (model: Model, acknowledged = false) => {
    if (busy || active.has(model.id) || !model.downloadable) return;
    if (!acknowledged && !model.installed && creativeLicenceGate(model)) return setLicence(model);
    setError(null);
    setBusy(true);
    setConfirming(null);
    setActive((a) => new Set([...a, model.id]));
    setProgress((p) => ({ ...p, [model.id]: { phase: "preparing", percentage: 0 } }));
    try {
      await invoke("download_creative_audio_model", { modelId: model.id });
      await reload();
    } catch (thrown) {
      const text = thrownText(thrown, "Creative audio download failed.");
      if (!text.toLowerCase().includes("cancelled")) {
        setError(text);
        setProgress((p) => ({ ...p, [model.id]: { phase: "failed", error: text } }));
      }
    } finally {
      setBusy(false);
      setActive((a) => without(a, model.id));
    }
  };
  const cancel = async (model: Model) => {
    setCancelling((c) => new Set([...c, model.id]));
    try {
      await invoke("cancel_creative_audio_model_download", { modelId: model.id });
    } catch (thrown) {
      setError(thrownText(thrown, "Could not cancel download."));
      setCancelling((c) => without(c, model.id));
    }
  };
  const remove = async (model: Model) => {
    try {
      await invoke("delete_creative_audio_model", { modelId: model.id });
      setConfirming(null);
      await reload();
    } catch (thrown) {
      setError(thrownText(thrown, "Could not delete creative audio model."));
    }
  };
  const activate = async (model: Model) => {
    try {
      setCatalog(await invoke<CreativeAudioModelCatalog>("set_creative_audio_model_selection", { modelId: model.id }));
    } catch (thrown) {
      setError(thrownText(thrown, "Could not make this creative audio model active."));
    }
  };

  const shown = (catalog?.models ?? []).filter(
    (m) =>
      (mode === "all" || m.modes.includes(mode as never)) &&
      (!search ||
        [m.label, m.provider, m.description, m.runtime_label, m.license_label, ...m.modes.map(modeName)]
          .join(" ")
          .toLowerCase()
          .includes(search)),
  );
  const accessors = {
    label: (m: Model) => m.label,
    active: (m: Model) => m.active,
    installed: (m: Model) => m.installed,
    runnable: (m: Model) => m.runnable,
    inProgress: (m: Model) => active.has(m.id),
    providerRank: () => 0,
  };
  const downloaded = sortModelList(
    shown.filter((m) => m.installed || active.has(m.id)),
    "downloaded",
    sort,
    accessors,
  );
  const available = sortModelList(
    shown.filter((m) => !m.installed && m.downloadable && !active.has(m.id)),
    "available",
    sort,
    accessors,
  );
  const modeOptions = [
    { value: "all", label: props.hubFilterLabels ? "Mode" : "All modes" },
    ...MODES.map((value) => ({ value, label: modeName(value) })),
  ];
  const sorts = sortOptions(t);

  const card = (model: Model) => {
    const p = progress[model.id];
    const failed = p?.phase === "failed";
    const downloading = active.has(model.id);
    let action: CardAction | undefined;
    if (!model.installed && model.downloadable) {
      action = {
        kind: "custom",
        node: (
          <IconButton
            aria-label={`Download ${model.label}`}
            disabled={busy || downloading}
            onClick={(e) => {
              e.stopPropagation();
              void download(model);
            }}
          >
            <Download size={14} aria-hidden="true" />
          </IconButton>
        ),
      };
    } else if (model.installed && model.storage_location !== "external" && confirming !== model.id) {
      action = {
        kind: "custom",
        node: (
          <IconButton
            tone="danger"
            aria-label={`Delete ${model.label}`}
            onClick={(e) => {
              e.stopPropagation();
              setConfirming(model.id);
            }}
          >
            <Trash2 size={14} aria-hidden="true" />
          </IconButton>
        ),
      };
    } else if (!model.installed && !model.downloadable) {
      action = {
        kind: "custom",
        node: (
          <span className="chip chip--secondary" title={model.unavailable_reason || model.status_label}>
            {model.status_label || "Blocked"}
          </span>
        ),
      };
    }
    const chips: Chip[] = [
      ...model.modes.map((m) => ({
        id: `mode-${m}`,
        label: modeName(m),
        variant: "secondary" as const,
        detail: "Story Studio sound type supported by this model.",
      })),
      {
        id: "runtime",
        label: model.runtime_label,
        variant: "secondary",
        detail: "Runtime used to generate audio locally.",
      },
      { id: "size", label: model.size_hint_label, variant: "secondary" },
      storageLocationChip(t, true, model.storage_location),
    ].filter((c): c is Chip => !!c && !!c.label);
    return (
      <CatalogCard
        key={model.id}
        title={model.label}
        providerId={model.provider_id || "generic"}
        subline={model.provider}
        titleBadges={
          creativeLicenceGate(model) ? (
            <span className="chip chip--secondary">
              {t("modelHub.licenseGate.badge", { defaultValue: "Restricted license" })}
            </span>
          ) : undefined
        }
        headerBadges={[
          ...(model.active
            ? [
                {
                  id: "active",
                  label: t("listen.engineLibrary.badges.active", { defaultValue: "Active" }),
                  tone: "success" as const,
                },
              ]
            : []),
          ...(model.recommended && !model.runnable
            ? [
                {
                  id: "recommended",
                  label: t("common.recommended", { defaultValue: "Recommended" }),
                  tone: "accent" as const,
                },
              ]
            : []),
        ]}
        description={model.description}
        chips={chips}
        footerMeta={[
          model.provider,
          "Official source",
          model.license_label,
          model.runnable ? "installed" : model.status_label || "weights not downloaded",
        ].filter(Boolean)}
        sourceLinks={
          model.source_url
            ? [{ label: t("modelHub.sourceLink", { defaultValue: "Open model source" }), url: model.source_url }]
            : undefined
        }
        onOpenLink={(url) => void openUrl(url)}
        action={action}
        active={model.active}
        downloadState={
          p && (downloading || failed)
            ? {
                state: failed ? "failed" : "downloading",
                title: failed
                  ? t("modelHub.download.failed", { defaultValue: "Download failed" })
                  : cancelling.has(model.id)
                    ? PHASES.cancelling
                    : (PHASES[p.phase] ?? "Preparing download..."),
                progress: typeof p.percentage === "number" ? p.percentage : null,
                error: p.error ?? undefined,
                cancellable: !FINAL.has(p.phase) && p.phase !== "cancelling" && !cancelling.has(model.id),
                onCancel: () => void cancel(model),
                onRetry: () => void download(model),
                onDismiss: () => setProgress(({ [model.id]: _gone, ...rest }) => rest),
              }
            : undefined
        }
        footerExtra={
          confirming === model.id
            ? {
                message: `Delete downloaded weights? ${model.label} will be removed from Wim Dax's local creative audio model store. You can download it again later.`,
                buttons: [
                  {
                    label: t("common.cancel", { defaultValue: "Cancel" }),
                    onClick: () => setConfirming(null),
                    variant: "secondary",
                  },
                  {
                    label: t("modelSelector.confirmDelete", { defaultValue: "Delete" }),
                    onClick: () => void remove(model),
                    variant: "danger",
                  },
                ],
              }
            : undefined
        }
        onSelect={() => {
          if (confirming === model.id || busy) return;
          if (model.downloadable && !model.installed) return void download(model);
          if (model.runnable && !model.active) void activate(model);
        }}
      />
    );
  };

  return (
    <div className="hub-creative" data-testid="hub-creative">
      <ModelListToolbar
        provider={{
          value: mode,
          options: modeOptions,
          onChange: setMode,
          label: modeOptions.find((o) => o.value === mode)?.label ?? "",
        }}
        sort={{
          value: sort,
          options: sorts,
          onChange: setSort,
          label: sorts.find((o) => o.value === sort)?.label ?? "",
        }}
      />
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
          title={t("modelHub.creativeAudio.loading", { defaultValue: "Loading creative audio models..." })}
          description={error ?? undefined}
        />
      ) : downloaded.length + available.length === 0 ? (
        <EmptyState
          title="No creative audio models match the search."
          description="Clear the search field or mode filter to show all available creative audio models."
        />
      ) : (
        <>
          {downloaded.length > 0 && (
            <div className="hub-ocr__grid" data-testid="creative-downloaded">
              {downloaded.map(card)}
            </div>
          )}
          {available.length > 0 && (
            <section data-testid="creative-available">
              <h3 className="refine-models__heading">
                {t("modelHub.sections.available", { defaultValue: "Available to Download" })}
              </h3>
              <div className="hub-ocr__grid">{available.map(card)}</div>
            </section>
          )}
        </>
      )}
      {licence && (
        <LicenceTermsDialog
          modelName={licence.label}
          gate={creativeLicenceGate(licence)!}
          onCancel={() => setLicence(null)}
          onConfirm={() => {
            const model = licence;
            setLicence(null);
            void download(model, true);
          }}
        />
      )}
    </div>
  );
}
