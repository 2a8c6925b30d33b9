// Voice Changer: a WAV file or a microphone take converted offline into a ready voice profile,
// with the converted audio played back in the section.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import type { VoiceChangerResult } from "../bindings/types";
import { ActionButton } from "../components/ActionButton";
import { SliderRow } from "../components/SliderRow";
import { openFileDialog } from "../components/nativeDialogs";
import { loadWavFile } from "../home/audioLoader";
import { AudioRowPlayer } from "../voices/AudioRowPlayer";
import { fileNameOfPath, isVoiceModelReady } from "../voices/voiceModels";
import { modelKey, SectionModelsDialog, useModelDownloads } from "./SectionModelsDialog";
import { messageOf, useSpeechWorkspace, value, type WorkspaceModel } from "./speechWorkspace";
import { readDraft, writeDraft } from "./storedDraft";
import { useCaptureStopOnLeave } from "./VoiceCloningSection";
import "./listen.css";

export const VOICE_CHANGER_DRAFT_KEY = "wim-dax-voice-changer-draft-v1";
const DRAFT_NAME = "Voice Changer";
const SUPPORTED = new Set([
  "openvoice::openvoice",
  "chatterbox::chatterbox",
  "chatterbox::chatterbox-turbo",
  "chatterbox::chatterbox-multilingual",
]);

type Phase = "prepare" | "finalize" | "convert" | "loadOutput";

interface StoredChoice extends Record<string, unknown> {
  providerId: string;
  modelId: string;
}

/** The usable model the stored choice names, else the first usable; none clears the choice. */
export function chosenChangerModel(usable: WorkspaceModel[], stored: StoredChoice): WorkspaceModel | null {
  return usable.find((m) => m.provider_id === stored.providerId && m.id === stored.modelId) ?? usable[0] ?? null;
}

export const readChangerChoice = () =>
  readDraft<StoredChoice>(VOICE_CHANGER_DRAFT_KEY, { providerId: "", modelId: "" }, DRAFT_NAME);

export function storeChangerChoice(choice: StoredChoice | null) {
  writeDraft(VOICE_CHANGER_DRAFT_KEY, choice && choice.providerId && choice.modelId ? choice : null, DRAFT_NAME);
}

/** The line under the status while a phase runs, by phase and elapsed seconds. */
export function waitMessage(
  phase: Phase,
  seconds: number,
  modelLabel: string,
  t: (key: string, options: Record<string, unknown>) => string,
): string {
  if (phase === "prepare")
    return t("listen.changer.waitPrepare", {
      defaultValue: "Starting the offline speech runtime and checking the selected target voice.",
    });
  if (phase === "finalize")
    return t("listen.changer.waitFinalize", { defaultValue: "Saving your microphone take as a clean WAV source." });
  if (phase === "loadOutput")
    return t("listen.changer.waitLoad", { defaultValue: "Reading the converted WAV and preparing playback." });
  if (seconds < 4)
    return t("listen.changer.waitWarmUp", {
      defaultValue: "Loading {{model}}; the voice converter is warming up.",
      model: modelLabel,
    });
  if (seconds < 10)
    return t("listen.changer.waitExtract", {
      defaultValue: "Extracting tone color from your source and target profile.",
    });
  if (seconds < 20)
    return t("listen.changer.waitMap", { defaultValue: "Mapping your delivery into the selected voice." });
  return t("listen.changer.waitLong", {
    defaultValue: "Still working. Longer clips and first runs can take extra time.",
  });
}

const inTypingTarget = (target: EventTarget | null) =>
  target instanceof HTMLElement && !!target.closest("button, input, select, textarea");

/** The phase with its whole seconds, counted from the phase start and refreshed every second. */
function usePhase() {
  const [phase, setPhaseState] = useState<Phase | null>(null);
  const [seconds, setSeconds] = useState(0);
  const started = useRef(0);
  useEffect(() => {
    if (!phase) return;
    const timer = setInterval(() => setSeconds(Math.floor((Date.now() - started.current) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [phase]);
  const setPhase = (next: Phase | null) => {
    started.current = Date.now();
    setSeconds(0);
    setPhaseState(next);
  };
  return { phase, seconds, setPhase };
}

/** A playable object of a WAV file read through the shell, released when replaced or unmounted. */
function useOutputAudio() {
  const [url, setUrl] = useState<string | null>(null);
  const current = useRef<string | null>(null);
  const replace = (next: string | null) => {
    if (current.current) URL.revokeObjectURL(current.current);
    current.current = next;
    setUrl(next);
  };
  useEffect(() => () => void (current.current && URL.revokeObjectURL(current.current)), []);
  const load = async (path: string) => {
    replace(await loadWavFile(path));
  };
  return { url, load, clear: () => replace(null) };
}

export function ListenVoiceChangerSection() {
  const workspace = useSpeechWorkspace();
  const { t } = useTranslation();
  const [choice, setChoice] = useState(readChangerChoice);
  const [source, setSource] = useState("");
  const [targetId, setTargetId] = useState("");
  const [tau, setTau] = useState(0.3);
  const [converting, setConverting] = useState(false);
  const [recording, setRecording] = useState(false);
  const [status, setStatus] = useState<string | null>(null);
  const [outputPath, setOutputPath] = useState<string | null>(null);
  const [modelsOpen, setModelsOpen] = useState(false);
  const [search, setSearch] = useState("");
  const { phase, seconds, setPhase } = usePhase();
  const output = useOutputAudio();
  useCaptureStopOnLeave(recording);

  const supported = useMemo(
    () => workspace.visibleModels.filter((m) => SUPPORTED.has(modelKey(m))),
    [workspace.visibleModels],
  );
  const usable = useMemo(() => supported.filter(isVoiceModelReady), [supported]);
  const chosen = chosenChangerModel(usable, choice);
  const downloads = useModelDownloads(workspace, supported, setStatus);
  const ready = useMemo(() => workspace.profiles.filter((p) => p.ready), [workspace.profiles]);

  useEffect(() => {
    if (workspace.loading.platform || chosen) return;
    if (choice.providerId || choice.modelId) {
      storeChangerChoice(null);
      setChoice({ providerId: "", modelId: "" });
    }
  }, [chosen, choice, workspace.loading.platform]);
  useEffect(() => {
    if (!ready.some((p) => p.id === targetId)) setTargetId(ready[0]?.id ?? "");
  }, [ready, targetId]);

  const noModel = t("listen.changer.noModel", {
    defaultValue: "No downloaded, runnable voice changer model is available.",
  });
  const finish = async (result: VoiceChangerResult) => {
    setPhase("loadOutput");
    setStatus(t("listen.changer.loading", { defaultValue: "Loading converted audio." }));
    await output.load(result.output_path);
    setSource(result.source_path);
    setOutputPath(result.output_path);
    setStatus(
      t("listen.changer.converted", {
        defaultValue: "Converted with {{profileLabel}}.",
        profileLabel: result.target_profile_label,
      }),
    );
    setPhase(null);
  };
  const convertWith = async (
    send: (model: WorkspaceModel) => Promise<VoiceChangerResult>,
    first: Phase,
    firstText: string,
    before?: () => Promise<void>,
  ) => {
    setConverting(true);
    setPhase(first);
    setStatus(firstText);
    try {
      await before?.();
      if (!chosen) throw new Error(noModel);
      setPhase("convert");
      setStatus(t("listen.changer.converting", { defaultValue: "Converting voice." }));
      await finish(await send(chosen));
    } catch (error) {
      setPhase(null);
      setStatus(messageOf(error, t("listen.changer.failed", { defaultValue: "Voice conversion failed." })));
    } finally {
      setConverting(false);
    }
  };

  const convertFile = () =>
    convertWith(
      (model) => value(commands.convertVoiceSample(source, targetId, tau, model.provider_id, model.id)),
      "prepare",
      t("listen.changer.preparing", { defaultValue: "Preparing offline voice changer." }),
    );

  const toggleRecording = async () => {
    if (!recording) {
      output.clear();
      setOutputPath(null);
      setSource("");
      setStatus(t("listen.changer.listening", { defaultValue: "Listening. Tap stop when you are done speaking." }));
      try {
        await value(commands.convoStartAudioCapture());
        setRecording(true);
      } catch (error) {
        setStatus(
          messageOf(error, t("listen.changer.startFailed", { defaultValue: "Could not start microphone recording." })),
        );
      }
      return;
    }
    setRecording(false);
    let take: number[] = [];
    await convertWith(
      (model) => value(commands.convertVoiceRecording(take, targetId, tau, model.provider_id, model.id)),
      "finalize",
      t("listen.changer.finalizing", { defaultValue: "Finalizing microphone recording." }),
      async () => {
        take = await value(commands.convoStopAudioCapture());
        if (!take || take.length === 0)
          throw new Error(t("listen.changer.nothingCaptured", { defaultValue: "No microphone audio was captured." }));
      },
    );
  };

  const chooseWav = async () => {
    try {
      const path = await openFileDialog<string | null>({
        multiple: false,
        directory: false,
        filters: [{ name: "WAV audio", extensions: ["wav"] }],
      });
      if (typeof path !== "string") return;
      setSource(path);
      output.clear();
      setOutputPath(null);
      setStatus(null);
    } catch (error) {
      setStatus(messageOf(error, ""));
    }
  };

  const canConvert = !!source && !!targetId && !!chosen && !converting && !recording;
  const canRecord = recording || (!!targetId && !!chosen && !converting);
  const onPanelKey = (event: KeyboardEvent) => {
    if (
      event.key.toLowerCase() !== "r" ||
      event.metaKey ||
      event.ctrlKey ||
      event.altKey ||
      inTypingTarget(event.target)
    )
      return;
    if (!canRecord) return;
    event.preventDefault();
    void toggleRecording();
  };

  const modelDetail = chosen
    ? [
        workspace.allProviders.find((p) => p.id === chosen.provider_id)?.label,
        chosen.runtime?.label,
        t("listen.changer.ready", { defaultValue: "Ready" }),
      ]
        .filter(Boolean)
        .join(" - ")
    : t("listen.changer.chooseModel", { defaultValue: "Choose a model" });
  const modelLabel = chosen?.label ?? t("listen.changer.noModelSelected", { defaultValue: "No model selected" });

  return (
    <div className="listen-section" data-section-body="voice-changer">
      {status && (
        <div className="listen-status changer-status" role="status">
          {phase && <span className="changer-status__spinner" aria-hidden="true" />}
          <span>{status}</span>
          {phase && (
            <>
              <span className="listen-note changer-status__wait">
                {waitMessage(phase, seconds, chosen?.label ?? "", t as never)}
              </span>
              <span className="my-voices__badge">
                {t("listen.changer.seconds", { defaultValue: "{{seconds}}s", seconds })}
              </span>
            </>
          )}
        </div>
      )}
      <div className="listen-toolbar">
        <ActionButton disabled={!canConvert} onClick={() => void convertFile()}>
          {t("listen.changer.convert", { defaultValue: "Convert" })}
        </ActionButton>
        <ActionButton
          variant={recording ? "danger" : "secondary"}
          disabled={!canRecord}
          onClick={() => void toggleRecording()}
        >
          {recording
            ? t("listen.changer.stopConvert", { defaultValue: "Stop & Convert" })
            : t("listen.changer.recordMic", { defaultValue: "Record Mic" })}
        </ActionButton>
        <ActionButton variant="secondary" disabled={recording || converting} onClick={() => void chooseWav()}>
          {t("listen.changer.chooseWav", { defaultValue: "Choose WAV" })}
        </ActionButton>
        <span className="listen-toolbar__end">
          <ActionButton
            variant="secondary"
            disabled={supported.length === 0 || recording}
            onClick={() => setModelsOpen(true)}
          >
            {t("listen.cloning.models", { defaultValue: "Models" })}
          </ActionButton>
        </span>
      </div>
      <div className="changer-cards">
        <section
          className="listen-card"
          tabIndex={0}
          aria-label={t("listen.changer.controls", { defaultValue: "Voice Changer controls" })}
          onKeyDown={onPanelKey}
        >
          <header className="listen-toolbar">
            <strong>{`${source ? t("listen.changer.sourceReady", { defaultValue: "Source ready" }) : t("listen.changer.addSource", { defaultValue: "Add source" })} - ${source ? fileNameOfPath(source) : t("listen.changer.noAudio", { defaultValue: "No audio selected" })}`}</strong>
            <span
              className="listen-toolbar__end listen-note"
              title={t("listen.changer.modelTitle", {
                defaultValue: "Selected model: {{model}} - {{detail}}",
                model: modelLabel,
                detail: modelDetail,
              })}
              aria-label={t("listen.changer.modelLabel", {
                defaultValue: "Selected Voice Changer model: {{modelLabel}}",
                modelLabel,
              })}
            >
              {modelLabel}
            </span>
          </header>
          <p className="listen-note">
            {t("listen.changer.keyHint", {
              defaultValue: "Focus this panel and press R to start or stop mic capture.",
            })}
          </p>
          <label className="listen-field">
            {t("listen.changer.target", { defaultValue: "Target profile" })}
            <select
              value={targetId}
              disabled={ready.length === 0 || converting || recording}
              onChange={(event) => setTargetId(event.target.value)}
            >
              {ready.length === 0 && (
                <option value="">{t("listen.changer.noProfiles", { defaultValue: "No ready profiles" })}</option>
              )}
              {ready.map((profile) => (
                <option key={profile.id} value={profile.id}>
                  {profile.label}
                </option>
              ))}
            </select>
          </label>
          <fieldset disabled={converting || recording} className="changer-blend">
            <SliderRow
              label={t("listen.changer.blend", { defaultValue: "Tone blend" })}
              min={0}
              max={1}
              step={0.05}
              value={tau}
              formatValue={(v) => v.toFixed(2)}
              rangeHint={{
                left: t("listen.changer.source", { defaultValue: "Source" }),
                right: t("listen.changer.targetEnd", { defaultValue: "Target" }),
              }}
              onChange={setTau}
            />
          </fieldset>
        </section>
        <section className="listen-card" aria-label={t("listen.changer.output", { defaultValue: "Output" })}>
          <header>
            <strong>{t("listen.changer.output", { defaultValue: "Output" })}</strong>{" "}
            <span className="listen-note">
              {outputPath
                ? fileNameOfPath(outputPath)
                : t("listen.changer.noOutput", { defaultValue: "No converted audio yet" })}
            </span>
          </header>
          {outputPath && output.url ? (
            <AudioRowPlayer
              title={t("listen.changer.outputTitle", { defaultValue: "Voice Changer output" })}
              meta={outputPath}
              src={output.url}
              autoPlay
              onPlayRequest={async () => void (await value(commands.playStoryAudio(outputPath)))}
              onStopRequest={async () => void (await value(commands.stopStoryAudio()))}
            />
          ) : (
            <p className="listen-note">
              {t("listen.changer.outputHint", { defaultValue: "Converted audio appears here." })}
            </p>
          )}
        </section>
      </div>
      {modelsOpen && (
        <SectionModelsDialog
          workspace={workspace}
          models={supported}
          chosen={chosen}
          downloads={downloads}
          search={search}
          onSearch={setSearch}
          disabled={converting || recording}
          onChoose={(model) => {
            const next = { providerId: model.provider_id, modelId: model.id };
            storeChangerChoice(next);
            setChoice(next);
            setModelsOpen(false);
            output.clear();
            setOutputPath(null);
            setStatus(null);
          }}
          onClose={() => setModelsOpen(false)}
          recommended={() => true}
          texts={{
            label: t("listen.changer.hub", { defaultValue: "Voice Changer Model Hub" }),
            search: t("listen.changer.searchModels", { defaultValue: "Search voice changer models" }),
            selectedLabel: t("listen.models.selected", { defaultValue: "Selected" }),
            selectedDetail: t("listen.changer.selectedDetail", {
              defaultValue: "Selected for Voice Changer only. The active app voice is unchanged.",
            }),
            requiredDetail: t("listen.changer.requiredDetail", {
              defaultValue: "Download this model before selecting it for Voice Changer.",
            }),
            acquire: (label) =>
              t("listen.changer.acquire", {
                defaultValue: "Download {{modelLabel}} for Voice Changer",
                modelLabel: label,
              }),
            noMatch: t("listen.changer.noMatch", {
              defaultValue: "No voice-changing models match the current filters.",
            }),
            noModels: t("listen.changer.noModels", {
              defaultValue: "No voice-changing models are available in the local catalog.",
            }),
          }}
        />
      )}
    </div>
  );
}
