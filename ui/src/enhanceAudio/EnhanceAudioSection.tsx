// Enhance Audio: background noise removed from one audio or video file at a time, with the
// cleaned WAV to listen to and reveal.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { FolderOpen, LoaderCircle, RotateCcw } from "lucide-react";
import type { EnhanceAudioFileResult } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { Dropdown } from "../components/Dropdown";
import { fileName, MEDIA_EXTENSIONS } from "../fileTranscription/fileText";
import { pickMediaFile } from "../fileTranscription/pickMediaFile";
import { invoke } from "../lib/invoke";
import { useWindowFileDrop } from "../lib/windowFileDrop";
import { ProviderIcon } from "../providers/ProviderIcon";
import { openModelHubAt } from "../utils/modelHub";
import { AudioRowPlayer } from "../voices/AudioRowPlayer";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import { ENHANCE_ENGINES, readEngineChoice, subscribeEngineChoice, type EnhanceEngineId } from "./engineChoice";
import "./enhanceAudio.css";

type T = ReturnType<typeof useTranslation>["t"];

const RATES: [number, string, string][] = [
  [48000, "rate48", "48 kHz · Full band"],
  [44100, "rate44", "44.1 kHz · CD"],
  [16000, "rate16", "16 kHz · Voice"],
];

export const isMediaPath = (path: string) =>
  MEDIA_EXTENSIONS.some((extension) => path.toLowerCase().endsWith(`.${extension}`));

export function khzText(sampleRate: number): string {
  return `${Math.round(sampleRate / 100) / 10} kHz`;
}

export function minutesText(ms: number): string {
  const seconds = Math.max(0, Math.round(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

function useEngine(): EnhanceEngineId {
  const [engine, setEngine] = useState<EnhanceEngineId>(readEngineChoice);
  useEffect(() => subscribeEngineChoice(setEngine), []);
  return engine;
}

type Runtime = "unknown" | "yes" | "no";

async function runtimeInstalled(): Promise<boolean> {
  try {
    const status = await commands.denoiseRuntimeStatus();
    return status.status === "ok" && status.data.installed;
  } catch {
    return false;
  }
}

function useRuntime(engine: EnhanceEngineId): [Runtime, () => Promise<boolean>] {
  const [runtime, setRuntime] = useState<Runtime>("unknown");
  const check = async () => {
    const installed = await runtimeInstalled();
    setRuntime(installed ? "yes" : "no");
    return installed;
  };
  useEffect(() => {
    if (engine !== "deepfilternet") return;
    setRuntime("unknown");
    void check();
  }, [engine]);
  useRefreshOnFocus(() => engine === "deepfilternet" && void check(), 0);
  return [runtime, check];
}

async function loadEnhanced(path: string): Promise<string> {
  try {
    const bytes = await invoke<ArrayBuffer | number[]>("plugin:fs|read_file", { path });
    const data = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes);
    return URL.createObjectURL(new Blob([data], { type: "audio/wav" }));
  } catch (error) {
    console.error("Failed to load enhanced audio:", error);
    throw error;
  }
}

function ResultPanel({ result, onAnother, t }: { result: EnhanceAudioFileResult; onAnother: () => void; t: T }) {
  const reveal = async () => {
    try {
      const revealed = await commands.revealEnhancedAudio(result.output_path);
      if (revealed.status === "error") throw new Error(String(revealed.error));
    } catch (error) {
      console.error("Failed to reveal enhanced audio:", error);
    }
  };
  const showLabel = t("dictate.enhanceAudio.showInFolder", { defaultValue: "Show in folder" });
  const anotherLabel = t("dictate.enhanceAudio.another", { defaultValue: "Enhance another file" });
  return (
    <section
      className="enhance-result"
      aria-label={t("dictate.enhanceAudio.ready", { defaultValue: "Enhanced audio ready" })}
    >
      <h4>{t("dictate.enhanceAudio.ready", { defaultValue: "Enhanced audio ready" })}</h4>
      <p className="enhance-badges">
        <span>{khzText(result.sample_rate)}</span>
        <span>{result.model.toUpperCase()}</span>
        <span>{minutesText(result.duration_ms)}</span>
      </p>
      <AudioRowPlayer
        initialDuration={result.duration_ms / 1000}
        onLoadRequest={() => loadEnhanced(result.output_path)}
        title={<span>{fileName(result.output_path)}</span>}
        actions={
          <>
            <IconButton aria-label={showLabel} title={showLabel} onClick={() => void reveal()}>
              <FolderOpen size={16} aria-hidden="true" />
            </IconButton>
            <IconButton aria-label={anotherLabel} title={anotherLabel} onClick={onAnother}>
              <RotateCcw size={16} aria-hidden="true" />
            </IconButton>
          </>
        }
      />
      <p className="enhance-note">{result.output_path}</p>
    </section>
  );
}

export function EnhanceAudioSection() {
  const { t } = useTranslation();
  const engine = useEngine();
  const [runtime, checkRuntime] = useRuntime(engine);
  const [strength, setStrength] = useState(0.75);
  const [rate, setRate] = useState(48000);
  const [file, setFile] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<EnhanceAudioFileResult | null>(null);
  const busy = useRef(false);
  const deep = engine === "deepfilternet";
  const info = ENHANCE_ENGINES.find((entry) => entry.id === engine) ?? ENHANCE_ENGINES[0];

  const enhance = async (path: string) => {
    if (busy.current) return;
    busy.current = true;
    try {
      if (deep && runtime !== "yes" && !(await checkRuntime())) {
        setFile(path);
        setResult(null);
        setError(
          t("dictate.enhanceAudio.setupFirst", {
            defaultValue: "Set up DeepFilterNet in Noise removal models before enhancing with this engine.",
          }),
        );
        return;
      }
      setFile(path);
      setError(null);
      setResult(null);
      setRunning(true);
      const outputSampleRate = deep ? 48000 : rate;
      const enhanced = await commands.enhanceAudioFile(path, null, { model: engine, outputSampleRate, strength });
      if (enhanced.status === "error") throw enhanced.error;
      setResult(enhanced.data);
    } catch (failure) {
      setError(
        typeof failure === "string" && failure
          ? failure
          : t("dictate.enhanceAudio.failed", { defaultValue: "Failed to enhance the audio." }),
      );
    } finally {
      busy.current = false;
      setRunning(false);
    }
  };

  const pick = async () => {
    if (busy.current) return;
    const chosen = await pickMediaFile();
    if (chosen) await enhance(chosen);
  };

  useWindowFileDrop({
    onDragChange: setDragging,
    onDrop: (paths) => {
      if (busy.current || paths.length === 0) return;
      if (!isMediaPath(paths[0]))
        setError(t("dictate.enhanceAudio.notMedia", { defaultValue: "Drop an audio or video file to enhance." }));
      else void enhance(paths[0]);
    },
  });

  const openHub = () => void openModelHubAt("audio_cleanup", "audio_cleanup");
  const rateOptions = (deep ? RATES.slice(0, 1) : RATES).map(([value, key, label]) => ({
    value: String(value),
    label: t(`dictate.enhanceAudio.${key}`, { defaultValue: label }),
  }));

  let dropArea;
  if (deep && runtime === "unknown") {
    dropArea = (
      <p className="enhance-drop enhance-drop--status">
        <LoaderCircle size={16} className="history-spin" aria-hidden="true" />
        {t("dictate.enhanceAudio.checking", { defaultValue: "Checking DeepFilterNet setup…" })}
      </p>
    );
  } else if (deep && runtime === "no") {
    dropArea = (
      <div className="enhance-drop enhance-drop--setup">
        <h4>{t("dictate.enhanceAudio.setupTitle", { defaultValue: "Set up DeepFilterNet" })}</h4>
        <p className="enhance-note">
          {t("dictate.enhanceAudio.setupText", {
            defaultValue:
              "A one-time download installs the neural noise removal engine (PyTorch + model). Set it up in Noise removal models, then drop a file here.",
          })}
        </p>
        <ActionButton variant="secondary" size="sm" onClick={openHub}>
          {t("dictate.enhanceAudio.openModels", { defaultValue: "Open Noise removal models" })}
        </ActionButton>
      </div>
    );
  } else {
    dropArea = (
      <button
        type="button"
        className={`enhance-drop${dragging ? " enhance-drop--over" : ""}`}
        disabled={running}
        onClick={() => void pick()}
      >
        {running && file ? (
          <span>
            {t("dictate.enhanceAudio.enhancing", { defaultValue: "Enhancing {{name}}…", name: fileName(file) })}
          </span>
        ) : dragging ? (
          <span>{t("dictate.enhanceAudio.release", { defaultValue: "Release to enhance" })}</span>
        ) : (
          <>
            <span>
              {t("dictate.enhanceAudio.drop", { defaultValue: "Drop audio or video to remove background noise" })}
            </span>
            <span className="enhance-note">{t("dictate.files.or", { defaultValue: "or" })}</span>
            <span className="enhance-pick">{t("dictate.enhanceAudio.pick", { defaultValue: "Pick a file" })}</span>
          </>
        )}
      </button>
    );
  }

  return (
    <div className="enhance">
      <p className="enhance-note">
        {t("dictate.enhanceAudio.subtitle", {
          defaultValue: "Remove background noise from audio or video files while preserving full-band quality.",
        })}
      </p>
      <div className="enhance-toolbar">
        <ActionButton variant="outline" size="sm" disabled={running} onClick={() => void pick()}>
          {`+ ${t("dictate.enhanceAudio.addFile", { defaultValue: "Add file" })}`}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={openHub}>
          {t("dictate.enhanceAudio.models", { defaultValue: "Noise removal models" })}
        </ActionButton>
      </div>
      <div className="enhance-card">
        <div className="enhance-row">
          <span>{t("dictate.enhanceAudio.quality", { defaultValue: "Output quality" })}</span>
          <Dropdown
            ariaLabel={t("dictate.enhanceAudio.quality", { defaultValue: "Output quality" })}
            options={rateOptions}
            selectedValue={String(deep ? 48000 : rate)}
            disabled={deep || running}
            onSelect={(value) => setRate(Number(value))}
          />
        </div>
        <p className="enhance-engine">
          <ProviderIcon providerId={engine} />
          {t(`dictate.enhanceAudio.engine.${engine}`, { defaultValue: info.name })}
        </p>
        {engine === "spectral" && (
          <label className="enhance-row">
            <span>{t("dictate.enhanceAudio.strength", { defaultValue: "Noise reduction strength" })}</span>
            <span>{`${Math.round(strength * 100)}%`}</span>
            <input
              type="range"
              min={0}
              max={1}
              step={0.05}
              value={strength}
              onChange={(event) => setStrength(Number(event.target.value))}
            />
          </label>
        )}
        {dropArea}
        {error && (
          <p role="alert" className="enhance-error">
            {error}
          </p>
        )}
        {result && (
          <ResultPanel
            result={result}
            t={t}
            onAnother={() => {
              if (running) return;
              setFile(null);
              setResult(null);
              setError(null);
            }}
          />
        )}
      </div>
    </div>
  );
}
