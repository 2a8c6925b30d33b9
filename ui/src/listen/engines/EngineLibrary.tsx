// The speech models of the model hub: downloaded and downloadable ones with filters, download
// progress, activation behind the publisher's terms and token, and removal.
import { useState } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import type { HuggingFaceTokenStatus } from "../../bindings/types";
import { confirmDestructiveAction } from "../../components/nativeDialogs";
import { useShellEvent } from "../../lib/useShellEvent";
import { useElementById } from "../../components/elementById";
import { RECOGNITION_LANGUAGES } from "../../i18n/recognitionLanguages";
import type { CardAction } from "../../modelCards/CatalogCard";
import { ProviderIcon } from "../../providers/ProviderIcon";
import type { ExternalFilters } from "../../speechModels/DictateModelsSection";
import { openUrl } from "../../utils/openUrl";
import { canDeleteVoiceModel, hubRepositoryOf, modelSizeLabel } from "../../voices/voiceModels";
import { StatusLine } from "../MyVoicesList";
import { modelOfRepository, useSpeechModelOrder } from "../SectionModelsDialog";
import { messageOf, useSpeechWorkspace, type SpeechWorkspace, type WorkspaceModel } from "../speechWorkspace";
import {
  acknowledgementRecord,
  downloadStateSummary,
  GATED_ACCESS,
  hasValidAcknowledgement,
  speechAcknowledgementId,
  storeAcknowledgement,
  TERMS_GATES,
  type ProgressPayload,
} from "./modelAccess";
import { HuggingFaceAccessDialog, ModelTermsDialog } from "./ModelAccessDialogs";
import { providerLabelOf, runtimeLabelOf, SpeechModelCard } from "./SpeechModelCard";
import "../listen.css";

interface CardState {
  progress?: ProgressPayload | null;
  error?: string | null;
  busy?: boolean;
}

/** The voice model of the active preset, or the invitation to choose one. */
function CurrentModelBanner({ workspace }: { workspace: SpeechWorkspace }) {
  const { t } = useTranslation();
  const model = workspace.activeModel;
  const heading = t("engineLibrary.currentModel", { defaultValue: "Current voice model" });
  const runtime = model && runtimeLabelOf(workspace, model);
  return (
    <section className="engine-library__banner" aria-label={heading}>
      <p>{heading}</p>
      {model ? (
        <>
          <ProviderIcon providerId={model.provider_id} />
          <strong>{model.label}</strong>
          <span className="card-badge card-badge--muted">
            {workspace.activeProvider?.label ?? t("engineLibrary.provider", { defaultValue: "Provider" })}
          </span>
          {model.description && <p>{model.description}</p>}
          {runtime && <p>{runtime}</p>}
        </>
      ) : (
        <p>{t("engineLibrary.chooseModel", { defaultValue: "Choose a voice source and model for this profile." })}</p>
      )}
    </section>
  );
}

interface EngineLibraryProps {
  title?: boolean;
  /** The element the filter toolbar is placed into (the model hub header); else it sits above the lists. */
  toolbarTargetId?: string;
  showActiveModelBanner?: boolean;
  searchQuery?: string;
  externalFilters?: ExternalFilters;
  /** "Provider" and "Language" for the unfiltered entries, as the model hub's other tabs write them. */
  shortFilterLabels?: boolean;
}

const LANGUAGES = RECOGNITION_LANGUAGES.filter((entry) => entry.value !== "auto");

export function EngineLibrary({
  searchQuery = "",
  title = false,
  toolbarTargetId,
  showActiveModelBanner = true,
  externalFilters,
  shortFilterLabels = false,
}: EngineLibraryProps) {
  const workspace = useSpeechWorkspace();
  const { t } = useTranslation();
  const [cards, setCards] = useState<Record<string, CardState>>({});
  const [removing, setRemoving] = useState<string | null>(null);
  const [terms, setTerms] = useState<WorkspaceModel | null>(null);
  const [access, setAccess] = useState<{
    model: WorkspaceModel;
    status: HuggingFaceTokenStatus | null;
    draft: string;
    error: string | null;
    busy: boolean;
  } | null>(null);
  const change = (id: string, next: CardState | null) =>
    setCards((all) => ({ ...all, [id]: next === null ? {} : { ...all[id], ...next } }));

  useShellEvent<ProgressPayload>("tts-hf-download-progress", ({ payload }) => {
    const model = payload?.repo_id ? modelOfRepository(workspace.visibleModels, payload.repo_id) : null;
    if (!model || !payload) return;
    if ((payload.stage ?? payload.phase) === "complete") {
      change(model.id, null);
      void workspace.refreshAll();
      return;
    }
    change(model.id, { progress: payload, busy: false });
  });

  const activeId = workspace.activeModel ? `${workspace.activeModel.provider_id}::${workspace.activeModel.id}` : "";
  const isActive = (m: WorkspaceModel) => `${m.provider_id}::${m.id}` === activeId;
  const query = searchQuery.trim().toLowerCase();
  const providerLabel = (id: string) => providerLabelOf(workspace, id);
  const list = useSpeechModelOrder(
    workspace,
    workspace.visibleModels,
    { active: isActive, gated: (m) => m.id in TERMS_GATES || m.id in GATED_ACCESS },
    { external: externalFilters, allLabels: !shortFilterLabels, languages: LANGUAGES },
  );
  const shown = list
    .filter(workspace.visibleModels)
    .filter(
      (m) =>
        !query ||
        [m.label, m.id, m.description, m.source_label, providerLabel(m.provider_id), m.locale]
          .filter(Boolean)
          .join(" ")
          .toLowerCase()
          .includes(query),
    );
  // Recommended means chosen in settings; on the downloaded list the model's own active flag counts too.
  const downloaded = list.order(
    shown.filter((m) => m.installed),
    "downloaded",
    (m) => !!m.active || !!m.selected,
  );
  const available = list.order(
    shown.filter((m) => !m.installed),
    "available",
    (m) => !!m.selected,
  );
  const toolbarTarget = useElementById(toolbarTargetId ?? "");
  const filtered = list.filtered || !!query;

  const startDownload = async (model: WorkspaceModel) => {
    change(model.id, { busy: true, error: null });
    if (hubRepositoryOf(model))
      workspace.setStatusMessage(
        t("engineLibrary.starting", { defaultValue: "Starting {{modelName}} download...", modelName: model.label }),
      );
    try {
      await workspace.activateModel(model.provider_id, model.id);
      change(model.id, { busy: false });
    } catch (error) {
      const text = messageOf(error, t("engineLibrary.downloadFailed", { defaultValue: "Download failed." }));
      change(model.id, { busy: false, error: text });
      workspace.setStatusMessage(text);
    }
  };

  const activate = async (model: WorkspaceModel) => {
    const state = cards[model.id] ?? {};
    if (
      downloadStateSummary({ progress: state.progress ?? null, localError: null, busy: !!state.busy, activeLabel: "" })
        ?.state === "downloading"
    )
      return;
    change(model.id, null);
    if (!model.installed && GATED_ACCESS[model.id]) {
      setAccess({ model, status: null, draft: "", error: null, busy: false });
      const status = await commands.getHuggingFaceTokenStatus();
      setAccess(
        (current) =>
          current &&
          (status.status === "ok"
            ? { ...current, status: status.data }
            : { ...current, status: { configured: false, source: null }, error: messageOf(status.error, "") }),
      );
      return;
    }
    const gate = TERMS_GATES[model.id];
    if (gate && !hasValidAcknowledgement(speechAcknowledgementId(model.provider_id, model.id), gate))
      return setTerms(model);
    await startDownload(model);
  };

  const confirmAccess = async () => {
    if (!access) return;
    if (!access.draft.trim() && !access.status?.configured) {
      setAccess({
        ...access,
        error: t("engineLibrary.tokenNeeded", {
          defaultValue: "Paste a Hugging Face read token, or save one with the HF CLI first.",
        }),
      });
      return;
    }
    setAccess({ ...access, busy: true, error: null });
    if (access.draft.trim()) {
      const saved = await commands.setHuggingFaceToken(access.draft.trim());
      if (saved.status === "error") return setAccess({ ...access, busy: false, error: messageOf(saved.error, "") });
    }
    const model = access.model;
    setAccess(null);
    const gate = TERMS_GATES[model.id];
    if (gate && !hasValidAcknowledgement(speechAcknowledgementId(model.provider_id, model.id), gate))
      return setTerms(model);
    await startDownload(model);
  };
  const clearToken = async () => {
    const sure = await confirmDestructiveAction(
      t("engineLibrary.clearTokenAsk", {
        defaultValue: "Clear the saved Hugging Face token from Wim Dax? Gated model downloads will need a token again.",
      }),
      {
        okLabel: t("engineLibrary.clear", { defaultValue: "Clear" }),
      },
    );
    if (!sure) return;
    const result = await commands.clearHuggingFaceToken();
    setAccess(
      (current) =>
        current &&
        (result.status === "ok"
          ? { ...current, status: result.data }
          : { ...current, error: messageOf(result.error, "") }),
    );
  };
  const confirmTerms = async (voiceConsent: boolean) => {
    if (!terms) return;
    const model = terms;
    const gate = TERMS_GATES[model.id];
    storeAcknowledgement(
      acknowledgementRecord(speechAcknowledgementId(model.provider_id, model.id), model.label, gate, voiceConsent),
    );
    setTerms(null);
    if (!model.installed) change(model.id, { progress: { stage: "downloading" } });
    try {
      await workspace.activateModel(model.provider_id, model.id);
      change(model.id, { progress: null });
    } catch (error) {
      const text = messageOf(error, t("engineLibrary.downloadFailed", { defaultValue: "Download failed." }));
      workspace.setStatusMessage(text);
      change(model.id, { progress: { stage: "failed", error: text } });
    }
  };

  const remove = async (model: WorkspaceModel) => {
    const result = await commands.removeTtsPack(model.id);
    if (result.status === "error") workspace.setStatusMessage(messageOf(result.error, ""));
    setRemoving(null);
    await workspace.refreshAll();
  };

  const card = (model: WorkspaceModel) => {
    const active = isActive(model);
    const state = cards[model.id] ?? {};
    const stage = state.progress?.stage ?? state.progress?.phase;
    const summary = downloadStateSummary({
      progress: state.progress ?? null,
      localError: state.error ?? null,
      busy: !!state.busy,
      activeLabel:
        stage === "installing-runtime"
          ? t("engineLibrary.installingRuntime", { defaultValue: "Installing required runtime..." })
          : stage === "complete"
            ? t("engineLibrary.ready", { defaultValue: "Ready to use" })
            : t("listen.models.downloading", { defaultValue: "Downloading model files..." }),
      failedLabel: t("engineLibrary.setupFailed", { defaultValue: "Setup failed" }),
    });
    const downloading = summary?.state === "downloading";
    const action: CardAction | undefined =
      !active && model.downloadable && !model.installed && !summary && model.readiness_status !== "unavailable"
        ? {
            kind: "acquire",
            sizeLabel: modelSizeLabel(model, (key, fallback) => t(key, { defaultValue: fallback })),
            buttonLabel: t("engineLibrary.download", { defaultValue: "Download {{label}}", label: model.label }),
            onClick: () => void activate(model),
          }
        : !active && canDeleteVoiceModel(model)
          ? {
              kind: "remove",
              label: t("engineLibrary.remove", { defaultValue: "Remove {{modelName}}", modelName: model.label }),
              onClick: () => setRemoving(model.id),
            }
          : undefined;
    const pressable =
      !active &&
      !workspace.loading.platform &&
      removing === null &&
      !downloading &&
      ((model.downloadable && !model.installed && model.readiness_status !== "unavailable") ||
        (!!model.installed && !!model.runnable));
    return (
      <li key={`${model.provider_id}::${model.id}`} data-model={model.id}>
        <SpeechModelCard
          workspace={workspace}
          model={model}
          variant="library"
          headerBadges={
            active
              ? [
                  {
                    id: "active",
                    label: t("common.active", { defaultValue: "Active" }),
                    detail: t("engineLibrary.activeDetail", { defaultValue: "Currently the active TTS voice." }),
                    tone: "success",
                  },
                ]
              : model.selected
                ? [
                    {
                      id: "selected",
                      label: t("listen.models.selected", { defaultValue: "Selected" }),
                      detail: t("engineLibrary.selectedDetail", {
                        defaultValue: "Chosen in settings — click card to activate.",
                      }),
                      tone: "accent",
                    },
                  ]
                : []
          }
          action={action}
          useAction={
            !active && model.installed && model.runnable && pressable
              ? {
                  label: t("modelSelector.use", { defaultValue: "Use" }),
                  ariaLabel: t("modelSelector.useModel", { defaultValue: "Use {{modelName}}", modelName: model.label }),
                  onClick: () => void activate(model),
                }
              : undefined
          }
          active={active}
          downloadState={
            summary
              ? {
                  state: summary.state,
                  title:
                    summary.title === "Download cancelled"
                      ? t("engineLibrary.cancelled", { defaultValue: "Download cancelled" })
                      : summary.title,
                  detail: summary.detail && t("engineLibrary.cancelledDetail", { defaultValue: summary.detail }),
                  error: summary.error,
                  progress: summary.progress,
                  retryLabel:
                    summary.retryLabel === "Resume" ? t("engineLibrary.resume", { defaultValue: "Resume" }) : undefined,
                  onCancel: () => void commands.cancelArtifactDownload("tts", hubRepositoryOf(model) ?? model.id),
                  onRetry: () => void activate(model),
                  onDismiss: () => change(model.id, null),
                }
              : undefined
          }
          footerExtra={
            removing === model.id
              ? {
                  message: t("engineLibrary.removeAsk", {
                    defaultValue: "Remove {{modelName}}? Downloaded voice files will be deleted from this computer.",
                    modelName: model.label,
                  }),
                  buttons: [
                    { label: t("common.cancel", { defaultValue: "Cancel" }), onClick: () => setRemoving(null) },
                    {
                      label: t("common.delete", { defaultValue: "Delete" }),
                      variant: "danger",
                      onClick: () => void remove(model),
                    },
                  ],
                }
              : undefined
          }
          onSelect={pressable ? () => void activate(model) : undefined}
        />
      </li>
    );
  };

  if (!workspace.settings) return null;
  return (
    <div className="listen-section engine-library">
      {title && <h2>{t("engineLibrary.title", { defaultValue: "Engine Library" })}</h2>}
      {showActiveModelBanner && <CurrentModelBanner workspace={workspace} />}
      {toolbarTarget ? createPortal(list.toolbar, toolbarTarget) : list.toolbar}
      <StatusLine text={workspace.statusMessage} />
      {downloaded.length === 0 ? (
        <p className="listen-note">
          {filtered
            ? t("engineLibrary.noDownloadedMatch", {
                defaultValue: "No downloaded speech models match the current filters.",
              })
            : t("engineLibrary.noneDownloaded", {
                defaultValue: "No compatible TTS models have been downloaded for this computer yet.",
              })}
        </p>
      ) : (
        <ul className="listen-models">{downloaded.map(card)}</ul>
      )}
      <h3>
        {t("listen.models.available", { defaultValue: "Available to Download" })}{" "}
        <span className="listen-note">{available.length}</span>
      </h3>
      {available.length === 0 ? (
        <p className="listen-note">
          {filtered
            ? t("engineLibrary.noAvailableMatch", {
                defaultValue: "No available speech models match the current filters.",
              })
            : t("listen.models.allDownloaded", {
                defaultValue: "Every compatible speech model is already downloaded or active.",
              })}
        </p>
      ) : (
        <ul className="listen-models">{available.map(card)}</ul>
      )}
      {terms && (
        <ModelTermsDialog
          modelName={terms.label}
          gate={TERMS_GATES[terms.id] ?? null}
          busy={false}
          onOpenTerms={() => void openUrl(TERMS_GATES[terms.id].termsUrl)}
          onCancel={() => setTerms(null)}
          onConfirm={(consent) => void confirmTerms(consent)}
        />
      )}
      {access && (
        <HuggingFaceAccessDialog
          modelName={access.model.label}
          status={access.status}
          draft={access.draft}
          error={access.error}
          busy={access.busy}
          onDraft={(draft) => setAccess({ ...access, draft })}
          onOpenAccessPage={() =>
            void openUrl(GATED_ACCESS[access.model.id]).catch(() =>
              setAccess(
                (current) =>
                  current && {
                    ...current,
                    error: t("engineLibrary.accessPageFailed", {
                      defaultValue: "Failed to open Hugging Face access page.",
                    }),
                  },
              ),
            )
          }
          onClearToken={() => void clearToken()}
          onCancel={() => setAccess(null)}
          onConfirm={() => void confirmAccess()}
        />
      )}
    </div>
  );
}
