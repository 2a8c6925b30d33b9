// The optional local refine engine: install it, start it, pull a small model and make it the
// default refine provider; an engine already set up continues at once.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands } from "../bindings/commands";
import { settingsStore } from "../stores/useSettings";
import { ActionButton } from "../components/ActionButton";
import { clampProgress } from "../modelCards/DownloadState";
import { modelInUse, refineEngineStore, refinePhase } from "./refineEngineStore";

const BULLETS: [string, string][] = [
  ["local", "Runs on this computer: your words never leave it."],
  ["tiny", "A small model is enough to tidy dictation."],
  ["optional", "Optional: you can add it later or use a cloud provider instead."],
];

type InstallError = "installFailed" | "startFailed" | "pullFailed" | "localFailed";

const ERROR_TEXTS: Record<InstallError, string> = {
  installFailed: "Could not install the local refine engine.",
  startFailed: "The refine engine was installed but could not be started.",
  pullFailed: "Could not download the refine model.",
  localFailed: "Could not set up Wim Dax Local.",
};

// Refinement starts off in a new record; a provider that now runs with a model turns it on.
async function makeRefineDefault(model: string) {
  try {
    await settingsStore().setPostProcessProvider("ollama");
    const result = await commands.changePostProcessModelSetting("ollama", model);
    if (result.status === "error") throw new Error(String(result.error));
    await settingsStore().updateSetting("post_process_enabled", true);
  } catch (error) {
    console.error("Failed to set default Refine provider/model:", error);
  }
}

function PhaseCard({ title, description, children }: { title: string; description: string; children?: ReactNode }) {
  return (
    <div className="onboarding-card" role="status">
      <h1 className="onboarding-heading">{title}</h1>
      <p>{description}</p>
      {children}
    </div>
  );
}

interface RefineStepProps {
  onContinue: () => void;
  onBack: () => void;
  // Where an engine found ready on entry leads; forward unless the step was reached going back.
  onReady: () => void;
}

export function RefineStep({ onContinue, onBack, onReady }: RefineStepProps) {
  const { t } = useTranslation();
  const store = refineEngineStore();
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  // The step that failed and the command's own sentence for it.
  const [error, setError] = useState<{ kind: InstallError; reason: string | null } | null>(null);
  const settingUp = useRef(false);
  const continued = useRef(false);
  const phase = refinePhase(state);
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`onboarding.refine.${key}`, { defaultValue: fallback, ...values });

  const once = (leave = onContinue) => {
    if (continued.current) return;
    continued.current = true;
    leave();
  };

  // Wim Dax Local is looked for only when no Ollama is ready to go on with.
  useEffect(() => {
    void store.checkStatus().then(async ({ installed, running, models }) => {
      await store.loadRecommended();
      if (!(installed && running && models.length > 0)) await store.checkLocal();
    });
  }, [store]);

  // An engine found ready continues untouched; one the step set up continues after its settings.
  useEffect(() => {
    if (phase === "ready" && !settingUp.current) once(onReady);
  });

  const fail = (kind: InstallError, reason: string | null = null) => setError({ kind, reason });
  const setUp = async () => {
    setError(null);
    const installFailure = await store.install();
    if (installFailure !== null) return fail("installFailed", installFailure);
    const status = await store.checkStatus();
    if (status.installed && !status.running) {
      const startFailure = await store.startServer();
      if (startFailure !== null) return fail("startFailed", startFailure);
    }
    await store.loadRecommended();
    const checked = await store.checkStatus();
    let model = checked.models[0];
    if (!model) {
      model = modelInUse(store.getSnapshot());
      const pullFailure = await store.pull(model);
      if (pullFailure !== null) return fail("pullFailed", pullFailure);
    }
    await makeRefineDefault(model);
    once();
  };
  const setUpLocal = async () => {
    const model = store.getSnapshot().local?.model;
    if (!model) return;
    setError(null);
    const failure = await store.setUpLocal(model);
    if (failure !== null) return fail("localFailed", failure);
    await settingsStore().updateSetting("post_process_enabled", true);
    once();
  };
  const install = async (how = setUp) => {
    if (settingUp.current) return;
    settingUp.current = true;
    try {
      await how();
    } catch (failure) {
      console.error("Failed to set up the refine engine:", failure);
      toast.error(text("errors.installFailed", ERROR_TEXTS.installFailed));
      fail("installFailed", failure instanceof Error ? failure.message : null);
    } finally {
      settingUp.current = false;
    }
  };

  const pulled = modelInUse(state);
  const percent = clampProgress(state.pullProgress[pulled] ?? 0);
  const busy = phase === "installing" || phase === "pulling" || phase === "downloading";
  const installRefused = error?.kind === "installFailed" || error?.kind === "localFailed";
  const local = state.local?.runtimeFound ? state.local.model : null;
  // Ollama is offered where it can run, or where nothing else is: its refusal says how to get it.
  const offerOllama = !local || state.status?.installed === true;
  // Until Wim Dax Local was looked for, the choices are not yet known.
  const shown = phase === "idle" && state.local === null ? "checking" : phase;
  return (
    <div className="onboarding-step" data-phase={phase}>
      {shown === "checking" && (
        <PhaseCard
          title={text("checking", "Checking for a local refine engine...")}
          description={text("checkingDescription", "This only takes a moment.")}
        />
      )}
      {phase === "installing" && (
        <PhaseCard
          title={text("installing.title", "Installing the refine engine")}
          description={
            state.installProgress ||
            text("installing.description", "Downloading and setting up. This can take a few minutes.")
          }
        />
      )}
      {phase === "pulling" && (
        <PhaseCard
          title={text("pulling.title", "Downloading the refine model")}
          description={text("pulling.description", "Fetching {{model}} for on-device cleanup.", { model: pulled })}
        >
          <div
            className="onboarding-bar"
            role="progressbar"
            aria-label={text("pulling.progressLabel", "Refine model download progress")}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(percent)}
          >
            <span style={{ width: `${percent}%` }} />
          </div>
        </PhaseCard>
      )}
      {phase === "downloading" && local && (
        <PhaseCard
          title={text("local.downloading", "Setting up Wim Dax Local")}
          description={text("local.downloadingDescription", "Fetching {{model}} to run on this computer.", {
            model: local.title,
          })}
        >
          <div
            className="onboarding-bar"
            role="progressbar"
            aria-label={text("pulling.progressLabel", "Refine model download progress")}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(clampProgress(state.localProgress ?? 0))}
          >
            <span style={{ width: `${clampProgress(state.localProgress ?? 0)}%` }} />
          </div>
        </PhaseCard>
      )}
      {phase === "ready" && (
        <PhaseCard
          title={text("ready.title", "Refine is ready")}
          description={text("ready.description", "A local refine engine is running with a model.")}
        />
      )}
      {shown === "idle" && (
        <div className="onboarding-card">
          <h1 className="onboarding-heading">{text("title", "Polish your words on this computer")}</h1>
          <p>
            {text("description", "Refine tidies punctuation, filler words and phrasing before the text is pasted.")}
          </p>
          <ol className="onboarding-numbered">
            {BULLETS.map(([key, fallback]) => (
              <li key={key}>{text(`bullets.${key}`, fallback)}</li>
            ))}
          </ol>
          {local && (
            <p data-testid="refine-local-offer">
              {local.installed
                ? text(
                    "local.offer",
                    "Wim Dax Local is ready on this computer: it runs {{model}} with its own llama-server.",
                    {
                      model: local.title,
                    },
                  )
                : text(
                    "local.offerDownload",
                    "Wim Dax Local is ready on this computer: it downloads {{model}} and runs it with its own llama-server.",
                    { model: local.title },
                  )}
            </p>
          )}
          <p className="onboarding-note">
            {text("footnote", "Refine stays off for plain dictation until you turn it on.")}
          </p>
        </div>
      )}
      {error && (
        <>
          <p
            className="onboarding-error"
            role="alert"
            aria-describedby={error.reason ? "refine-error-reason" : undefined}
          >
            {text(`errors.${error.kind}`, ERROR_TEXTS[error.kind])}
          </p>
          {error.reason && (
            <p id="refine-error-reason" className="onboarding-error onboarding-error--reason">
              {error.reason}
            </p>
          )}
        </>
      )}
      <div className="onboarding-buttons">
        {!busy && (
          <ActionButton variant="outline" onClick={onBack}>
            {t("onboarding.back", { defaultValue: "Back" })}
          </ActionButton>
        )}
        {/* Once an installation was refused, going on is the way forward; a retry stays offered. */}
        {shown === "idle" && (
          <>
            <ActionButton variant={installRefused ? "primary" : "outline"} onClick={() => once()}>
              {text("skipCta", "Skip for now")}
            </ActionButton>
            {offerOllama && (
              <ActionButton variant={installRefused || local ? "outline" : "primary"} onClick={() => void install()}>
                {text("installCta", "Install local refine")}
              </ActionButton>
            )}
            {local && (
              <ActionButton variant={installRefused ? "outline" : "primary"} onClick={() => void install(setUpLocal)}>
                {text("local.cta", "Set up Wim Dax Local")}
              </ActionButton>
            )}
          </>
        )}
      </div>
    </div>
  );
}
