// The Screen OCR tab: the system OCR with its routing, and the downloadable OCR models.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen } from "lucide-react";
import type { OcrModelCatalog, OcrModelDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { storageLocationChip, type Chip } from "../components/modelChips";
import { ModelListToolbar, sortOptions } from "../components/ModelListToolbar";
import { sortModelList } from "../components/modelListOrder";
import { openFileDialog } from "../components/nativeDialogs";
import { findOcrBenchmark } from "../benchmarks/lookups";
import { useShellEvent } from "../lib/useShellEvent";
import { CatalogCard, type CardAction } from "../modelCards/CatalogCard";
import { settingsStore, useSettingsKeys } from "../stores/useSettings";
import { openUrl } from "../utils/openUrl";
import { LicenceTermsDialog } from "./LicenceTermsDialog";
import type { HubTabProps } from "./hubTabProps";
import {
  LICENCE_GATES,
  ROUTING_MODES,
  SYSTEM_CARD_TITLE,
  backendLabel,
  modelShown,
  ocrPlatform,
  systemCardShown,
  systemVendor,
} from "./ocrTabRules";

interface Progress {
  stage: string;
  percentage: number;
  file?: string | null;
  error?: string | null;
}

const PROVIDER_RANK: Record<string, number> = { tessdata_pack: 0, paddle_det_rec: 1 };

export function HubOcrTab(props: Partial<HubTabProps>) {
  const { t } = useTranslation();
  const [catalog, setCatalog] = useState<OcrModelCatalog | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [licence, setLicence] = useState<OcrModelDescriptor | null>(null);
  const [progress, setProgress] = useState<Record<string, Progress>>({});
  const [ownFilter, setOwnFilter] = useState("all");
  const [ownSort, setOwnSort] = useState("best_match");
  const { screen_context_ocr_engine: engine, screen_context_ocr_neural_model_id: selectedId } = useSettingsKeys([
    "screen_context_ocr_engine",
    "screen_context_ocr_neural_model_id",
  ]);
  const mode = engine ?? "native_then_backup";
  const filter = props.filters?.providerFilter ?? ownFilter;
  const setFilter = props.setProviderFilter ?? setOwnFilter;
  const sort = props.sortMode ?? ownSort;
  const setSort = props.setSortMode ?? setOwnSort;
  const search = props.searchQuery ?? "";
  const vendor = systemVendor(ocrPlatform(navigator.userAgent));

  const reload = useCallback(async () => {
    const result = await commands.getOcrModelCatalog();
    if (result.status === "error") return setError(String(result.error));
    setCatalog(result.data);
    setError(null);
  }, []);
  useEffect(() => {
    void reload();
    void commands.getActiveOcrDownloads().then(
      (ids) =>
        setProgress((p) => ({
          ...Object.fromEntries(ids.map((id) => [id, { stage: "preparing", percentage: 0 }])),
          ...p,
        })),
      (thrown: unknown) => console.error("Failed to rehydrate active OCR downloads:", thrown),
    );
  }, [reload]);
  useShellEvent("external-model-storage-changed", () => void reload());
  useShellEvent<{ catalog_id: string } & Progress>("ocr-download-progress", ({ payload }) => {
    setProgress((p) => ({
      ...p,
      [payload.catalog_id]: {
        stage: payload.stage,
        percentage: payload.percentage,
        file: payload.file,
        error: payload.error,
      },
    }));
    if (payload.stage === "failed" || payload.stage === "complete" || payload.error) void reload();
  });

  const drop = (id: string) => setProgress(({ [id]: _gone, ...rest }) => rest);
  const operate = async (id: string, work: () => Promise<void>) => {
    setBusy(id);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  };
  const download = (model: OcrModelDescriptor, acknowledged = false) => {
    if (!acknowledged && !model.installed && LICENCE_GATES[model.id]) return setLicence(model);
    return operate(model.id, async () => {
      setProgress((p) => ({ ...p, [model.id]: { stage: "preparing", percentage: 0, file: model.hf_repo_id } }));
      const result = await commands.downloadOcrModel(model.id);
      if (result.status === "error")
        return setProgress((p) => ({
          ...p,
          [model.id]: { stage: "failed", percentage: 0, error: String(result.error) },
        }));
      await reload();
      drop(model.id);
    });
  };
  const setUpRuntime = (model: OcrModelDescriptor) =>
    operate(model.id, async () => {
      setProgress((p) => ({ ...p, [model.id]: { stage: "runtime-installing", percentage: 0 } }));
      const result = await commands.prepareOcrRuntime(model.id);
      if (result.status === "error")
        return setProgress((p) => ({
          ...p,
          [model.id]: { stage: "failed", percentage: 0, error: String(result.error) },
        }));
      await reload();
      drop(model.id);
    });
  const select = (model: OcrModelDescriptor) =>
    operate(model.id, async () => {
      const result = await commands.setOcrModelSelection(model.id);
      if (result.status === "error") setError(String(result.error));
      else setError(null);
      await Promise.all([reload(), settingsStore().refreshSettings()]);
    });
  const importFolder = (model: OcrModelDescriptor) =>
    operate(model.id, async () => {
      const flag = await commands.setModelHubNativeDialogActive(true);
      if (flag.status === "error") return setError(String(flag.error));
      let folder: string | null = null;
      try {
        folder = await openFileDialog<string | null>({
          directory: true,
          multiple: false,
          title: t("modelHub.ocr.actions.pickFolderTitle", {
            defaultValue: "Pick the folder that contains {{modelName}}",
            modelName: model.title,
          }),
        });
      } catch (thrown) {
        setError(thrown instanceof Error ? thrown.message : String(thrown));
      } finally {
        try {
          const cleared = await commands.setModelHubNativeDialogActive(false);
          if (cleared.status === "error")
            console.error("Failed to clear Model Hub native dialog state:", cleared.error);
        } catch (thrown) {
          console.error("Failed to clear Model Hub native dialog state:", thrown);
        }
      }
      if (!folder) return;
      const result = await commands.importOcrModelFromDisk(model.id, folder);
      if (result.status === "error") return setError(String(result.error));
      await reload();
    });
  const remove = (model: OcrModelDescriptor) =>
    operate(model.id, async () => {
      const result = await commands.deleteOcrModel(model.id);
      if (result.status === "error") return setError(String(result.error));
      setConfirming(null);
      await reload();
    });
  const cancel = async (model: OcrModelDescriptor) => {
    const result = await commands.cancelArtifactDownload("ocr", model.id);
    if (result.status === "error") setError(String(result.error));
  };
  const chooseMode = async (value: string) => {
    if (selectedId) {
      const cleared = await commands.setOcrModelSelection(null);
      if (cleared.status === "error") return setError(String(cleared.error));
      await Promise.all([reload(), settingsStore().refreshSettings()]);
    }
    if (value !== mode) await settingsStore().updateSetting("screen_context_ocr_engine", value as never);
  };

  const models = (catalog?.models ?? []).filter((m) => modelShown(m, filter, search));
  const accessors = (gated: boolean) => ({
    label: (m: OcrModelDescriptor) => m.title,
    active: (m: OcrModelDescriptor) => m.id === selectedId,
    installed: (m: OcrModelDescriptor) => m.installed,
    runnable: (m: OcrModelDescriptor) => m.runnable,
    rank: (m: OcrModelDescriptor) => findOcrBenchmark(m.id)?.rank,
    latencyMs: (m: OcrModelDescriptor) => findOcrBenchmark(m.id)?.averageLatencyMs,
    providerRank: (m: OcrModelDescriptor) => PROVIDER_RANK[m.backend] ?? 2,
    gated: gated ? (m: OcrModelDescriptor) => !!LICENCE_GATES[m.id] : undefined,
  });
  const downloaded = sortModelList(
    models.filter((m) => m.installed),
    "downloaded",
    sort,
    accessors(false),
  );
  const available = sortModelList(
    models.filter((m) => !m.installed),
    "available",
    sort,
    accessors(true),
  );
  const showSystem = systemCardShown(filter, search, vendor.text);
  const systemActive = !selectedId;
  const filterOptions = [
    {
      value: "all",
      label: props.hubFilterLabels
        ? t("modelHub.ocr.filters.providerIdle", { defaultValue: "Provider" })
        : t("modelHub.ocr.filters.allProviders", { defaultValue: "All providers" }),
    },
    { value: "system", label: t("modelHub.ocr.filters.system", { defaultValue: "System OCR" }) },
    { value: "neural", label: t("modelHub.ocr.filters.neural", { defaultValue: "Neural OCR" }) },
    { value: "tesseract", label: t("modelHub.ocr.filters.tesseract", { defaultValue: "Tesseract" }) },
  ];
  const sorts = sortOptions(t, true);

  const card = (model: OcrModelDescriptor) => (
    <OcrModelCard
      key={model.id}
      model={model}
      active={model.id === selectedId}
      busy={busy !== null}
      progress={progress[model.id]}
      confirming={confirming === model.id}
      onPress={() => {
        if (confirming === model.id || busy || progress[model.id]) return;
        if (!model.installed) return void download(model);
        if (!model.runnable) return void setUpRuntime(model);
        void select(model);
      }}
      onDownload={() => void download(model)}
      onRuntime={() => void setUpRuntime(model)}
      onImport={() => void importFolder(model)}
      onAskRemove={() => setConfirming(model.id)}
      onKeep={() => setConfirming(null)}
      onRemove={() => void remove(model)}
      onCancel={() => void cancel(model)}
      onDismiss={() => drop(model.id)}
    />
  );

  return (
    <div className="hub-ocr" data-testid="hub-ocr">
      <ModelListToolbar
        provider={{
          value: filter,
          options: filterOptions,
          onChange: setFilter,
          label: filterOptions.find((o) => o.value === filter)?.label ?? "",
        }}
        sort={{
          value: sort,
          options: sorts,
          onChange: setSort,
          label: sorts.find((o) => o.value === sort)?.label ?? "Best Match",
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
      {showSystem && (
        <CatalogCard
          title={t("modelHub.ocr.systemCard.title", { defaultValue: SYSTEM_CARD_TITLE })}
          providerId={vendor.icon}
          subline={t(`modelHub.ocr.vendor.${vendor.key}`, { defaultValue: vendor.text })}
          headerBadges={
            systemActive
              ? [{ id: "active", label: t("modelHub.ocr.badges.active", { defaultValue: "Active" }), tone: "success" }]
              : []
          }
          description={t("modelHub.ocr.systemCard.description", {
            defaultValue: "Built-in routing between the system's OCR and the bundled Tesseract fallback.",
          })}
          chips={[
            { id: "builtin", label: "OS built-in", variant: "secondary" },
            { id: "adaptive", label: "Adaptive", variant: "secondary", detail: ROUTING_MODES[0][3] },
          ]}
          footerMeta={["Balanced", "Fastest path", "OS built-in"]}
          active={systemActive}
          secondary={
            <div
              className="hub-ocr__routing"
              role="group"
              aria-label={t("modelHub.ocr.systemCard.routingLabel", { defaultValue: "Routing" })}
            >
              <span>{t("modelHub.ocr.systemCard.routingLabel", { defaultValue: "Routing" })}</span>
              {ROUTING_MODES.map(([value, key, title, description]) => (
                <button
                  key={value}
                  type="button"
                  title={t(`modelHub.ocr.options.${key}.description`, { defaultValue: description })}
                  aria-pressed={systemActive && mode === value}
                  className={systemActive && mode === value ? "hub-ocr__pill hub-ocr__pill--on" : "hub-ocr__pill"}
                  onClick={(e) => {
                    e.stopPropagation();
                    void chooseMode(value);
                  }}
                >
                  {t(`modelHub.ocr.options.${key}.title`, { defaultValue: title })}
                </button>
              ))}
            </div>
          }
        />
      )}
      {models.length > 0 && (
        <>
          {downloaded.length > 0 && <div className="hub-ocr__grid">{downloaded.map(card)}</div>}
          <h3 className="refine-models__heading">
            {t("modelHub.ocr.sections.available", { defaultValue: "Available to Download" })}{" "}
            <span className="hub-ocr__count">{available.length}</span>
          </h3>
          {available.length === 0 ? (
            <p className="ai-setup__hint">
              {t("modelHub.ocr.sections.availableEmpty", {
                defaultValue: "Every matching OCR model is already downloaded.",
              })}
            </p>
          ) : (
            <div className="hub-ocr__grid">{available.map(card)}</div>
          )}
        </>
      )}
      {catalog && !showSystem && models.length === 0 && (
        <p className="ai-setup__hint">
          {t("modelHub.ocr.empty", { defaultValue: "No OCR engines match the current filters." })}
        </p>
      )}
      {licence && (
        <LicenceTermsDialog
          modelName={licence.title}
          gate={LICENCE_GATES[licence.id]}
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

interface CardProps {
  model: OcrModelDescriptor;
  active: boolean;
  busy: boolean;
  progress: Progress | undefined;
  confirming: boolean;
  onPress: () => void;
  onDownload: () => void;
  onRuntime: () => void;
  onImport: () => void;
  onAskRemove: () => void;
  onKeep: () => void;
  onRemove: () => void;
  onCancel: () => void;
  onDismiss: () => void;
}

function OcrModelCard(p: CardProps) {
  const { t } = useTranslation();
  const { model, progress } = p;
  const name = model.title;
  const backend = backendLabel(model.backend);
  const gate = LICENCE_GATES[model.id];
  const failed = progress?.stage === "failed";
  const chips: Chip[] = [
    { id: "size", label: model.size_hint_label, variant: "secondary" },
    storageLocationChip(t, true, model.storage_location),
    { id: "languages", label: model.languages_label, variant: "secondary" },
    { id: "backend", label: backend, variant: "secondary" },
    model.backend !== "tessdata_pack"
      ? {
          id: "managed",
          label: t("modelHub.ocr.meta.managedRuntime", { defaultValue: "Managed runtime" }),
          variant: "secondary" as const,
          detail: "Download installs the model and the Wim Dax OCR runtime when needed.",
        }
      : undefined,
  ].filter((chip): chip is Chip => !!chip && !!chip.label);
  let action: CardAction | undefined;
  if (!model.installed && (!progress || failed)) {
    action = {
      kind: "acquire",
      sizeLabel: model.size_hint_label,
      buttonLabel: t("modelHub.ocr.actions.downloadFromHub", {
        defaultValue: "Download {{modelName}} from Hugging Face ({{repoId}})",
        modelName: name,
        repoId: model.hf_repo_id,
      }),
      onClick: p.onDownload,
      disabled: p.busy,
    };
  } else if (model.installed && !model.runnable && !progress) {
    action = {
      kind: "acquire",
      sizeLabel: "",
      buttonLabel: t("modelHub.ocr.actions.setUpRuntime", {
        defaultValue: "Set up OCR runtime for {{modelName}}",
        modelName: name,
      }),
      onClick: p.onRuntime,
      disabled: p.busy,
    };
  } else if (model.installed && !p.confirming && model.storage_location !== "external") {
    action = {
      kind: "remove",
      label: t("modelHub.ocr.actions.remove", { defaultValue: "Remove {{modelName}}", modelName: name }),
      onClick: p.onAskRemove,
      disabled: p.busy,
    };
  }
  const runtimeStage = progress?.stage.startsWith("runtime-") ?? false;
  const indeterminate =
    !progress ||
    !Number.isFinite(progress.percentage) ||
    progress.stage === "preparing" ||
    progress.stage === "runtime-installing";
  return (
    <CatalogCard
      title={name}
      subline={model.vendor}
      titleBadges={
        gate ? (
          <span
            className="chip chip--secondary"
            title="Requires acknowledging publisher license restrictions before download."
          >
            {t("modelHub.licenseGate.badge", { defaultValue: "Restricted license" })}
          </span>
        ) : undefined
      }
      headerBadges={[
        ...(p.active
          ? [
              {
                id: "active",
                label: t("modelHub.ocr.badges.active", { defaultValue: "Active" }),
                tone: "success" as const,
              },
            ]
          : []),
        ...(model.installed && !model.runnable
          ? [
              {
                id: "runtime",
                label: t("modelHub.ocr.badges.runtimeNeeded", { defaultValue: "Runtime needed" }),
                tone: "muted" as const,
              },
            ]
          : []),
      ]}
      description={model.description}
      chips={chips}
      footerMeta={[backend, model.license_label, model.hf_repo_id].filter(Boolean)}
      sourceLinks={[
        {
          label: t("modelHub.sourceLink", { defaultValue: "Open model source" }),
          url: model.upstream_url || model.hf_repo_url,
        },
      ]}
      onOpenLink={(url) => void openUrl(url)}
      action={action}
      active={p.active}
      secondary={
        !model.installed && !progress ? (
          <IconButton
            aria-label={t("modelHub.ocr.actions.importFromDisk", { defaultValue: "Import from folder" })}
            disabled={p.busy}
            onClick={(e) => {
              e.stopPropagation();
              p.onImport();
            }}
          >
            <FolderOpen size={14} aria-hidden="true" />
          </IconButton>
        ) : undefined
      }
      downloadState={
        progress
          ? {
              state: failed ? "failed" : "downloading",
              title: failed
                ? t("modelHub.ocr.download.failed", { defaultValue: "OCR download failed" })
                : progress.stage === "runtime-downloading"
                  ? t("modelHub.ocr.download.runtimeDownloading", { defaultValue: "Downloading OCR runtime..." })
                  : progress.stage === "runtime-installing"
                    ? t("modelHub.ocr.download.runtimeInstalling", { defaultValue: "Installing OCR runtime..." })
                    : t("modelHub.downloadStatus.downloadingModelFiles", {
                        defaultValue: "Downloading model files...",
                      }),
              progress: indeterminate ? null : Math.min(100, Math.round(progress.percentage)),
              error: progress.error ?? undefined,
              cancellable: !runtimeStage && !failed,
              onCancel: p.onCancel,
              onRetry: () => (model.installed && !model.runnable ? p.onRuntime() : p.onDownload()),
              onDismiss: p.onDismiss,
            }
          : undefined
      }
      footerExtra={
        p.confirming
          ? {
              message: t("modelHub.ocr.confirmRemove", {
                defaultValue: "Remove {{modelName}}? Files will be deleted from the app's OCR cache.",
                modelName: name,
              }),
              buttons: [
                { label: t("common.cancel", { defaultValue: "Cancel" }), onClick: p.onKeep, variant: "secondary" },
                {
                  label: t("modelSelector.confirmDelete", { defaultValue: "Delete" }),
                  onClick: p.onRemove,
                  variant: "danger",
                },
              ],
            }
          : undefined
      }
      onSelect={p.onPress}
    />
  );
}
