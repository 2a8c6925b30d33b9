// The models dialog of Voice cloning and Voice Changer: the section's own model choice among the
// models it can use, with downloads of the missing ones followed by their progress events.
import { useCallback, useState } from "react";
import { findTtsBenchmark } from "../benchmarks/lookups";
import { ModelListToolbar, sortOptions, type FilterControl, type ToolbarOption } from "../components/ModelListToolbar";
import { sortModelList, type ModelAccessors, type ModelSortKey } from "../components/modelListOrder";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ModalFrame } from "../components/ModalFrame";
import { useShellEvent } from "../lib/useShellEvent";
import type { DownloadStateProps } from "../modelCards/DownloadState";
import { isVoiceModelReady, modelSizeLabel, supportsLanguage } from "../voices/voiceModels";
import type { ExternalFilters } from "../speechModels/DictateModelsSection";
import { providerLabelOf, SpeechModelCard } from "./engines/SpeechModelCard";
import { SearchField } from "./SearchField";
import { messageOf, type SpeechWorkspace, type WorkspaceModel } from "./speechWorkspace";

export interface HfDownloadProgress {
  repo_id: string;
  stage: string;
  error?: string | null;
  downloaded_bytes?: number | null;
  total_bytes?: number | null;
  file_index?: number | null;
  file_count?: number | null;
}

interface ModelDownload {
  progress?: HfDownloadProgress;
  busy?: boolean;
  error?: string | null;
  cancelling?: boolean;
}

export const modelKey = (model: Pick<WorkspaceModel, "provider_id" | "id">) => `${model.provider_id}::${model.id}`;

/** The repository a progress payload names, matched by model id or by the model's source address. */
export function modelOfRepository(models: WorkspaceModel[], repoId: string): WorkspaceModel | null {
  return models.find((m) => m.id === repoId || (!!m.source_url && m.source_url.includes(repoId))) ?? null;
}

/** Percent by bytes, else by files, else null for an amount not known. */
export function progressPercent(progress: HfDownloadProgress | undefined): number | null {
  if (!progress) return null;
  if (progress.total_bytes && progress.total_bytes > 0)
    return Math.round(((progress.downloaded_bytes ?? 0) / progress.total_bytes) * 100);
  if (progress.file_count && progress.file_count > 0)
    return Math.round(((progress.file_index ?? 0) / progress.file_count) * 100);
  return null;
}

/** Per-model download state of one section, kept up by `tts-hf-download-progress`. */
export function useModelDownloads(
  workspace: SpeechWorkspace,
  models: WorkspaceModel[],
  showStatus: (text: string | null) => void = workspace.setStatusMessage,
) {
  const { t } = useTranslation();
  const [downloads, setDownloads] = useState<Record<string, ModelDownload>>({});
  const change = (id: string, next: (current: ModelDownload) => ModelDownload) =>
    setDownloads((all) => ({ ...all, [id]: next(all[id] ?? {}) }));

  useShellEvent<HfDownloadProgress>("tts-hf-download-progress", ({ payload }) => {
    const model = payload ? modelOfRepository(models, payload.repo_id) : null;
    if (!model || !payload) return;
    if (payload.stage === "complete") {
      change(model.id, () => ({}));
      // The start's banner goes with the download; a failure is said on the card.
      showStatus(null);
      void workspace.refreshAll();
      return;
    }
    if (payload.stage === "failed") showStatus(null);
    change(model.id, (current) =>
      payload.stage === "failed"
        ? { ...current, progress: payload, busy: false, error: payload.error ?? null }
        : { ...current, progress: payload },
    );
  });

  const start = useCallback(
    async (model: WorkspaceModel) => {
      change(model.id, () => ({ busy: true }));
      showStatus(
        t("listen.models.starting", { defaultValue: "Starting {{modelLabel}} download.", modelLabel: model.label }),
      );
      const result = await commands.downloadTtsPack(model.id);
      if (result.status === "error") {
        const text = messageOf(result.error, t("listen.models.failed", { defaultValue: "Model download failed." }));
        change(model.id, () => ({ busy: false, error: text }));
        showStatus(text);
      }
    },
    [showStatus, t],
  );

  const cancel = useCallback(
    async (model: WorkspaceModel) => {
      change(model.id, (current) => ({ ...current, cancelling: true }));
      const result = await commands.cancelArtifactDownload("tts", model.id);
      if (result.status === "error") showStatus(messageOf(result.error, ""));
    },
    [showStatus],
  );

  return { downloads, start, cancel };
}

export type ModelDownloads = ReturnType<typeof useModelDownloads>;

export interface ModelsDialogTexts {
  label: string;
  search: string;
  /** The chosen model's badge; without them the card calls the choice a draft. */
  selectedLabel?: string;
  selectedDetail?: string;
  requiredDetail: string;
  acquire: (modelLabel: string) => string;
  noMatch: string;
  noModels: string;
}

interface DialogProps {
  workspace: SpeechWorkspace;
  models: WorkspaceModel[];
  chosen: WorkspaceModel | null;
  downloads: ModelDownloads;
  texts: ModelsDialogTexts;
  search: string;
  onSearch: (query: string) => void;
  disabled: boolean;
  onChoose: (model: WorkspaceModel) => void;
  onClose: () => void;
  recommended: (model: WorkspaceModel) => boolean;
}

function matches(model: WorkspaceModel, query: string): boolean {
  if (!query) return true;
  const text = [
    model.label,
    model.id,
    model.description,
    model.provider_id,
    model.runtime?.label,
    model.source_label,
    model.locale,
    ...(model.supported_languages ?? []),
  ]
    .filter(Boolean)
    .join(" ")
    .toLowerCase();
  return text.includes(query);
}

/** A filter value no longer offered counts as all. */
export const offeredOr = (value: string, offered: string[]) =>
  value === "all" || offered.includes(value) ? value : "all";

export interface SpeechOrderOptions {
  /** Filter state kept by the page around the list (the model hub), used as it stands. */
  external?: ExternalFilters;
  /** "All providers" and "All Languages" for the unfiltered entries instead of "Provider" and "Language". */
  allLabels?: boolean;
  /** A fixed language list; without it the models' own languages are offered. */
  languages?: readonly ToolbarOption[];
}

/** Provider, language and sort of a speech model list, with the toolbar that sets them. */
export function useSpeechModelOrder(
  workspace: SpeechWorkspace,
  models: WorkspaceModel[],
  extra: Partial<ModelAccessors<WorkspaceModel>> = {},
  options: SpeechOrderOptions = {},
) {
  const { t } = useTranslation();
  const [ownProvider, setOwnProvider] = useState("all");
  const [ownLanguage, setOwnLanguage] = useState("all");
  const [ownSort, setOwnSort] = useState("best_match");
  const { external } = options;
  const providers = [...new Set(models.map((m) => m.provider_id))];
  const languages =
    options.languages ??
    [...new Set(models.flatMap((m) => m.supported_languages ?? (m.locale ? [m.locale.split(/[-_]/)[0]] : [])))]
      .sort()
      .map((code) => ({ value: code, label: code }));
  const languageValues = languages.map((entry) => entry.value);
  const chosenProvider = external ? external.provider : offeredOr(ownProvider, providers);
  const chosenLanguage = external ? external.language : offeredOr(ownLanguage, languageValues);
  const sort = (external ? external.sort : ownSort) as ModelSortKey;
  const setProvider = external ? external.setProvider : setOwnProvider;
  const filter = (list: WorkspaceModel[]) =>
    list.filter(
      (m) =>
        (chosenProvider === "all" || m.provider_id === chosenProvider) &&
        (chosenLanguage === "all" || supportsLanguage(m, chosenLanguage)),
    );
  const order = (list: WorkspaceModel[], mode: "downloaded" | "available", recommended = extra.recommended) =>
    sortModelList(list, mode, sort, {
      label: (m) => m.label,
      installed: (m) => !!m.installed,
      runnable: (m) => !!m.runnable,
      blocked: (m) => !m.downloadable && !m.runnable,
      rank: (m) => findTtsBenchmark(m.id)?.rank,
      latencyMs: (m) => findTtsBenchmark(m.id)?.latencyP50Ms,
      providerRank: (m) => workspace.allProviders.findIndex((p) => p.id === m.provider_id),
      ...extra,
      recommended,
    });
  const everyProvider = options.allLabels
    ? t("engineLibrary.allProviders", { defaultValue: "All providers" })
    : t("listen.models.provider", { defaultValue: "Provider" });
  const everyLanguage = options.allLabels
    ? t("engineLibrary.allLanguages", { defaultValue: "All Languages" })
    : t("listen.models.language", { defaultValue: "Language" });
  const control = (
    value: string,
    entries: ToolbarOption[],
    onChange: (value: string) => void,
    show = true,
  ): FilterControl => ({
    value,
    options: entries,
    onChange,
    label: entries.find((entry) => entry.value === value)?.label ?? value,
    show,
  });
  const toolbar = (
    <ModelListToolbar
      provider={control(
        chosenProvider,
        [
          { value: "all", label: everyProvider },
          ...providers.map((id) => ({ value: id, label: providerLabelOf(workspace, id) })),
        ],
        setProvider,
        providers.length >= 2,
      )}
      language={control(
        chosenLanguage,
        [{ value: "all", label: everyLanguage }, ...languages],
        external ? external.setLanguage : setOwnLanguage,
      )}
      sort={control(sort, sortOptions(t, true), external ? external.setSort : setOwnSort)}
    />
  );
  return { filter, order, toolbar, filtered: chosenProvider !== "all" || chosenLanguage !== "all", setProvider };
}

export function SectionModelsDialog({
  workspace,
  models,
  chosen,
  downloads,
  texts,
  search,
  onSearch,
  disabled,
  onChoose,
  onClose,
  recommended,
}: DialogProps) {
  const { t } = useTranslation();
  const list = useSpeechModelOrder(workspace, models, {
    active: (m) => !!chosen && modelKey(chosen) === modelKey(m) && isVoiceModelReady(m),
    inProgress: (m) => !!downloads.downloads[m.id]?.busy,
    recommended,
  });
  const shown = list.filter(models.filter((m) => matches(m, search.trim().toLowerCase())));
  const downloaded = list.order(
    shown.filter((m) => m.installed),
    "downloaded",
  );
  const available = list.order(
    shown.filter((m) => !m.installed),
    "available",
  );
  const translateSize = (key: string, fallback: string) => t(key, { defaultValue: fallback });
  const draftBadge = {
    label: t("listen.models.draft", { defaultValue: "Draft" }),
    detail: t("listen.models.draftDetail", {
      defaultValue: "Selected for the Create Speech draft only. The active app voice is unchanged.",
    }),
  };

  const card = (model: WorkspaceModel) => {
    const usable = isVoiceModelReady(model);
    const state = downloads.downloads[model.id] ?? {};
    const selected = !!chosen && modelKey(chosen) === modelKey(model);
    const downloading = !!state.busy || (!!state.progress && state.progress.stage !== "failed");
    const failed = !downloading && !!state.error;
    const downloadState: DownloadStateProps | undefined = downloading
      ? {
          state: "downloading",
          title: t("listen.models.downloading", { defaultValue: "Downloading model files..." }),
          progress: progressPercent(state.progress),
          onCancel: () => void downloads.cancel(model),
        }
      : failed
        ? {
            state: "failed",
            title: t("listen.models.failed", { defaultValue: "Model download failed." }),
            error: state.error ?? undefined,
            onRetry: () => void downloads.start(model),
          }
        : undefined;
    const badges = [
      ...(selected
        ? [
            {
              id: "selected",
              label: texts.selectedLabel ?? draftBadge.label,
              detail: texts.selectedDetail ?? draftBadge.detail,
              tone: "accent" as const,
            },
          ]
        : []),
      ...(!usable
        ? [
            {
              id: "required",
              label: t("listen.models.required", { defaultValue: "Download required" }),
              detail: texts.requiredDetail,
            },
          ]
        : []),
    ];
    const canAcquire = !usable && !!model.downloadable && !downloading && !failed;
    const blocked = disabled || workspace.loading.platform || (!usable && !model.downloadable);
    return (
      <li key={modelKey(model)}>
        <SpeechModelCard
          workspace={workspace}
          model={model}
          variant="picker"
          headerBadges={badges}
          active={selected}
          action={
            canAcquire
              ? {
                  kind: "acquire",
                  sizeLabel: modelSizeLabel(model, translateSize),
                  buttonLabel: texts.acquire(model.label),
                  onClick: () => void downloads.start(model),
                  disabled: blocked,
                }
              : undefined
          }
          downloadState={downloadState}
          onSelect={usable && !blocked ? () => onChoose(model) : undefined}
        />
      </li>
    );
  };

  const section = (heading: string, items: WorkspaceModel[], empty: string | null) => (
    <section className="listen-section">
      <h3>
        {heading} <span className="listen-note">{items.length}</span>
      </h3>
      {items.length === 0 ? (
        empty && <p className="listen-note">{empty}</p>
      ) : (
        <ul className="listen-models">{items.map(card)}</ul>
      )}
    </section>
  );

  return (
    <ModalFrame
      label={texts.label}
      className="listen-dialog listen-dialog--wide"
      initialFocus="#section-model-search"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <SearchField
        id="section-model-search"
        label={texts.search}
        placeholder={texts.search}
        clearLabel={t("listen.models.clearSearch", { defaultValue: "Clear model search" })}
        value={search}
        onChange={onSearch}
      />
      {list.toolbar}
      {shown.length === 0 ? (
        <p className="listen-note">{models.length === 0 ? texts.noModels : texts.noMatch}</p>
      ) : (
        <>
          {section(t("listen.models.downloaded", { defaultValue: "Downloaded Models" }), downloaded, null)}
          {section(
            t("listen.models.available", { defaultValue: "Available to Download" }),
            available,
            t("listen.models.allDownloaded", {
              defaultValue: "Every compatible speech model is already downloaded or active.",
            }),
          )}
        </>
      )}
    </ModalFrame>
  );
}
