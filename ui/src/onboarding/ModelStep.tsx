// The model step: download and activate a recognition model, or go on with the one installed.
// Models this computer cannot run are listed last with their reason and are never offered.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ModelInfo } from "../bindings/types";
import { ActionButton } from "../components/ActionButton";
import { DownloadState } from "../modelCards/DownloadState";
import { ModelCard, downloadDetail } from "../modelCards/ModelCard";
import { isBuiltInModel } from "../modelCards/modelChips";
import { cardStatus } from "../speechModels/speechModelRules";
import { useModelStore } from "../stores/useModelStore";
import { modelChoice } from "./modelChoice";
import { readinessIssue, useSpeechRows, type SpeechRows } from "./speechReadiness";

type Store = ReturnType<typeof useModelStore>;

function useText() {
  const { t } = useTranslation();
  return (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`onboarding.${key}`, { defaultValue: fallback, ...values });
}

function PendingProgress({ model, store }: { model: ModelInfo; store: Store }) {
  const { t } = useTranslation();
  const text = useText();
  const progress = store.downloadProgress[model.id];
  const known = progress !== undefined && progress.total > 0;
  return (
    <div className="onboarding-card">
      <p>
        {text(
          "setup.downloading.description",
          "{{modelName}} is downloading. You can keep this window open while it finishes.",
          { modelName: model.name },
        )}
      </p>
      {!known && <p className="onboarding-note">{text("setup.downloading.preparing", "Preparing...")}</p>}
      <DownloadState
        state="downloading"
        title={text("setup.downloading.title", "Downloading your model")}
        progress={known ? progress.percentage : null}
        detail={downloadDetail(t, progress?.downloaded, progress?.total, store.downloadStats[model.id]?.speed)}
      />
    </div>
  );
}

function Toggle({ open, onToggle, show, hide }: { open: boolean; onToggle: () => void; show: string; hide: string }) {
  return (
    <ActionButton variant="outline" size="sm" aria-expanded={open} onClick={onToggle}>
      {open ? hide : show}
    </ActionButton>
  );
}

function useOnline(): boolean {
  const [online, setOnline] = useState(() => navigator.onLine !== false);
  useEffect(() => {
    const update = () => setOnline(navigator.onLine !== false);
    window.addEventListener("online", update);
    window.addEventListener("offline", update);
    return () => {
      window.removeEventListener("online", update);
      window.removeEventListener("offline", update);
    };
  }, []);
  return online;
}

function UnavailableCard({ model, rows }: { model: ModelInfo; rows: SpeechRows | null }) {
  const text = useText();
  return (
    <div className="onboarding-unavailable" data-testid={`unavailable-${model.id}`}>
      <ModelCard model={model} status={model.is_downloaded ? "available" : "downloadable"} disabled />
      <p className="onboarding-note">
        {readinessIssue(model, rows) ?? text("setup.unavailable", "This model cannot run on this computer.")}
      </p>
    </div>
  );
}

export function ModelStep({ onContinue, onBack }: { onContinue: () => void; onBack: () => void }) {
  const { t } = useTranslation();
  const text = useText();
  const store = useModelStore();
  const [pending, setPending] = useState<string | null>(null);
  const [more, setMore] = useState(false);
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const activating = useRef(false);
  const online = useOnline();
  const rows = useSpeechRows(store.models, store.currentModel);

  useEffect(() => {
    void store.store.initialize();
  }, [store.store]);

  // A failed download keeps its card, with the reason under it, so that it can be tried again.
  const choice = modelChoice(store.models, store.currentModel, rows, online);
  // The built-in recogniser's own model, which the program fetches by itself, holds no choice back.
  const downloads = [...store.downloading].filter(
    (id) => !store.models.some((model) => model.id === id && isBuiltInModel(model)),
  );
  const busy = pending !== null || downloads.length > 0 || store.extracting.size > 0;

  const activate = async (id: string, onFailure: () => void) => {
    if (activating.current) return;
    activating.current = true;
    const selected = await store.store.selectModel(id);
    activating.current = false;
    if (selected) return onContinue();
    toast.error(text("errors.selectModel", "Could not switch to this model. Try again or pick another."));
    onFailure();
  };
  const download = async (id: string, pick: boolean) => {
    if (pick) setPending(id);
    setDownloadError(null);
    if (await store.store.downloadModel(id)) return;
    const failure = store.store.getSnapshot().error;
    setDownloadError(failure ?? "");
    toast.error(failure || text("downloadFailed", "The download failed. Check your connection and try again."));
    if (pick) setPending(null);
  };

  // The chosen model is activated once it is on disk and unpacked.
  const pendingModel = pending ? store.models.find((model) => model.id === pending) : undefined;
  const pendingReady =
    !!pendingModel?.is_downloaded && !store.downloading.has(pending!) && !store.extracting.has(pending!);
  useEffect(() => {
    if (pendingReady && pending) void activate(pending, () => setPending(null));
  });

  const card = (model: ModelInfo, pick: boolean, variant: "default" | "featured" = "default") => (
    <ModelCard
      key={model.id}
      model={model}
      variant={variant}
      status={cardStatus(model, store, null)}
      disabled={busy}
      showRecommended
      downloadProgress={store.downloadProgress[model.id]?.percentage ?? null}
      downloadSpeed={store.downloadStats[model.id]?.speed ?? null}
      downloadedBytes={store.downloadProgress[model.id]?.downloaded}
      totalBytes={store.downloadProgress[model.id]?.total}
      onDownload={(id) => void download(id, pick)}
    />
  );

  let body;
  if (store.loading) {
    body = (
      <div className="onboarding-card" role="status">
        <p>{text("setup.loading.title", "Loading speech models...")}</p>
        <p className="onboarding-note">
          {text("setup.loading.description", "Reading the list of models you can use.")}
        </p>
      </div>
    );
  } else if (store.models.length === 0) {
    body = (
      <div className="onboarding-card">
        <p>{text("setup.empty.title", "No speech models are available")}</p>
        <p className="onboarding-note">
          {store.error ?? text("setup.empty.description", "The model list came back empty.")}
        </p>
        <ActionButton variant="outline" onClick={() => void store.store.loadModels()}>
          {text("setup.empty.retry", "Try again")}
        </ActionButton>
        <p className="onboarding-note">
          {text("setup.empty.skipNote", "You can download a model later from the model list.")}
        </p>
      </div>
    );
  } else if (pendingModel && !pendingReady) {
    body = <PendingProgress model={pendingModel} store={store} />;
  } else {
    const { featured, installed } = choice;
    // The built-in recogniser's model, fetched by the program at its first start.
    const installedProgress = installed ? store.downloadProgress[installed.id] : undefined;
    const usable = [...choice.recommended, ...choice.others].filter((model) => model !== featured);
    const hidden = usable.length + choice.unavailable.length;
    body = (
      <>
        {featured && <div data-testid="featured-model">{card(featured, true, "featured")}</div>}
        {downloadError && (
          <p className="onboarding-error" role="alert">
            {downloadError}
          </p>
        )}
        {installed && (
          <div className="onboarding-card" data-testid="installed-model">
            <p>{text("setup.installed.title", "Your speech model is ready")}</p>
            <p className="onboarding-note">
              {text("setup.installed.description", "{{modelName}} is on this computer and ready to use.", {
                modelName: installed.name,
              })}
            </p>
            <p className="onboarding-note" data-testid="installed-model-about">
              {installed.description}
            </p>
            {installedProgress && (
              <DownloadState
                state="downloading"
                title={text(
                  "setup.installed.fetching",
                  "Fetching its Whisper model; until it is ready, pocketsphinx hears your dictations in US English",
                )}
                progress={installedProgress.total > 0 ? installedProgress.percentage : null}
                detail={downloadDetail(
                  t,
                  installedProgress.downloaded,
                  installedProgress.total,
                  store.downloadStats[installed.id]?.speed,
                )}
              />
            )}
            {store.downloadErrors[installed.id] && (
              <p className="onboarding-note" role="status" data-testid="installed-model-problem">
                {store.downloadErrors[installed.id]}
              </p>
            )}
            {featured && (
              <p className="onboarding-note">
                {text("setup.installed.noDownload", "You can use it now and download a larger model later.")}
              </p>
            )}
            <ActionButton
              data-testid="use-installed-model"
              disabled={busy}
              onClick={() => void activate(installed.id, () => {})}
            >
              {text("setup.installed.continue", "Use this model")}
            </ActionButton>
          </div>
        )}
        {!online && (
          <p className="onboarding-note">
            {text("setup.offline", "This computer is offline, so models cannot be downloaded now.")}
          </p>
        )}
        {hidden > 0 && (
          <Toggle
            open={more}
            onToggle={() => setMore(!more)}
            show={
              installed
                ? text("setup.more.show", "Download more models (optional)")
                : text("setup.advanced.show", "Show other models")
            }
            hide={
              installed ? text("setup.more.hide", "Hide more models") : text("setup.advanced.hide", "Hide other models")
            }
          />
        )}
        {more && (
          <>
            {!installed && (
              <p className="onboarding-note">
                {text(
                  "setup.advanced.note",
                  "Larger models can be more accurate, but take longer to download and run.",
                )}
              </p>
            )}
            <div className="onboarding-models">
              {usable.map((model) => card(model, !installed))}
              {choice.unavailable.map((model) => (
                <UnavailableCard key={model.id} model={model} rows={rows} />
              ))}
            </div>
          </>
        )}
      </>
    );
  }

  return (
    <div className="onboarding-step">
      <h1 className="onboarding-heading">{text("setup.title", "Pick your speech model")}</h1>
      <p>
        {choice.installed
          ? text(
              "setup.descriptionReady",
              "Wim Dax recognises speech on this computer, and a speech model is ready to use.",
            )
          : text("setup.description", "Wim Dax recognises speech on this computer. Download a model to get started.")}
      </p>
      {body}
      {/* Without a network a download never ends, so the step can always be passed over. */}
      <div className="onboarding-buttons">
        <ActionButton variant="outline" onClick={onBack}>
          {text("back", "Back")}
        </ActionButton>
        <ActionButton variant="outline" onClick={onContinue}>
          {text("setup.skip", "Skip for now")}
        </ActionButton>
      </div>
    </div>
  );
}
