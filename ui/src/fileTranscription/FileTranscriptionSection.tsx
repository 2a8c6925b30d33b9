// File Transcription: one file at a time, optionally cleaned first, with subtitles, emotion,
// copy and read-aloud; and the watched folders.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Copy, LoaderCircle } from "lucide-react";
import type { EmotionResult, SpeechAnalysisModelDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { useCopied } from "../components/useCopied";
import { saveFileDialog } from "../components/nativeDialogs";
import { SegmentedControl } from "../components/SegmentedControl";
import { useWindowFileDrop } from "../lib/windowFileDrop";
import { useSetting } from "../stores/useSettings";
import { openModelHubAt } from "../utils/modelHub";
import { voiceAvatarGradient } from "../voices/avatarGradient";
import { emotionBars, fileName, fileStatus, isDocument, subtitleName, type ProcessingMode } from "./fileText";
import { fileRun, useFileRun } from "./fileRun";
import { pickMediaFile } from "./pickMediaFile";
import { addWatchFolder, WatchFolders } from "./WatchFolders";
import "./fileTranscription.css";

type T = ReturnType<typeof useTranslation>["t"];
type View = "file" | "folders";

const COPIED_MS = 1_800;
const TRANSCRIBE_FAILED = "Failed to transcribe file. Try a .wav file or install FFmpeg.";

const message = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

function useSelectedModel(): SpeechAnalysisModelDescriptor | null {
  const modelSetting = useSetting("file_transcription_asr_model_id");
  const [model, setModel] = useState<SpeechAnalysisModelDescriptor | null>(null);
  useEffect(() => {
    let current = true;
    commands.getSpeechAnalysisCatalog().then(
      (result) => {
        if (!current) return;
        if (result.status === "error") {
          setModel(null);
          return;
        }
        setModel(result.data.models.find((entry) => entry.id === result.data.selection.asr_model_id) ?? null);
      },
      () => current && setModel(null),
    );
    return () => {
      current = false;
    };
  }, [modelSetting]);
  return model;
}

export function ModelChip() {
  const { t } = useTranslation();
  const model = useSelectedModel();
  if (!model) return null;
  const label = t("dictate.files.selectedModel", { defaultValue: "Selected model: {{model}}", model: model.label });
  return (
    <span className="file-model-chip" title={label} aria-label={label}>
      <span
        className="file-model-chip__avatar"
        style={{ background: voiceAvatarGradient(`file-transcription::${model.id}`) }}
        aria-hidden="true"
      />
      {model.label}
    </span>
  );
}

function Emotion({ emotion, t }: { emotion: EmotionResult; t: T }) {
  const top = emotion.top_label.charAt(0).toUpperCase() + emotion.top_label.slice(1);
  return (
    <section className="file-emotion">
      <h4>{t("dictate.files.emotion", { defaultValue: "Emotion" })}</h4>
      <p>{`${top} ${Math.round(emotion.top_score * 100)}%`}</p>
      <ul>
        {emotionBars(emotion.scores).map((bar) => (
          <li key={bar.label} className="file-emotion__row">
            <span>{bar.label}</span>
            <span className="file-emotion__bar" style={{ width: `${bar.width}%` }} />
            <span>{`${bar.percent}%`}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

const setError = (error: string | null) => fileRun.change({ error });

function FileView({ t }: { t: T }) {
  const [mode, setMode] = useState<ProcessingMode>("transcribe");
  const run = useFileRun();
  const [reading, setReading] = useState(false);
  const [dragging, setDragging] = useState(false);

  const process = async (path: string) => {
    if (fileRun.getSnapshot().running) return;
    fileRun.start(path);
    try {
      let source = path;
      if (mode === "clean_transcribe") {
        const cleaned = await commands.cleanAudioFile(path, null);
        if (cleaned.status === "error") {
          setError(String(cleaned.error) || t("dictate.files.cleanFailed", { defaultValue: "Failed to clean audio." }));
          return;
        }
        source = cleaned.data.output_path;
        fileRun.change({ cleanedPath: source });
      }
      const result = await commands.transcribeFile(source);
      if (result.status === "error") {
        setError(String(result.error) || t("dictate.files.transcribeFailed", { defaultValue: TRANSCRIBE_FAILED }));
        return;
      }
      fileRun.change({
        transcript: result.data.text,
        segments: result.data.segments ?? [],
        emotion: result.data.emotion ?? null,
      });
    } catch (failure) {
      setError(message(failure) || t("dictate.files.transcribeFailed", { defaultValue: TRANSCRIBE_FAILED }));
    } finally {
      fileRun.change({ running: false });
    }
  };

  // Documents belong to the Reader; anything else is tried as audio or video.
  useWindowFileDrop({
    onDragChange: setDragging,
    onDrop: (paths) => {
      if (fileRun.getSnapshot().running || paths.length === 0) return;
      if (isDocument(paths[0]))
        setError(t("dictate.files.openReader", { defaultValue: "Open Reader to add documents." }));
      else void process(paths[0]);
    },
  });

  const pick = async () => {
    if (fileRun.getSnapshot().running) return;
    const chosen = await pickMediaFile();
    if (chosen) await process(chosen);
  };

  const exportSubtitles = async (format: "srt" | "vtt") => {
    if (run.segments.length === 0) return;
    try {
      const path = await saveFileDialog({
        defaultPath: subtitleName(run.selected, format),
        filters: [{ name: format.toUpperCase(), extensions: [format] }],
      });
      if (!path) return;
      const call = format === "srt" ? commands.exportSubtitlesSrt : commands.exportSubtitlesVtt;
      const result = await call(run.segments, path);
      if (result.status === "error") setError(String(result.error));
    } catch (failure) {
      setError(message(failure) || t("dictate.files.exportFailed", { defaultValue: "Failed to export subtitles." }));
    }
  };

  const { copied, copy } = useCopied(COPIED_MS, () =>
    setError(t("dictate.files.copyFailed", { defaultValue: "Failed to copy transcription." })),
  );

  const read = async () => {
    if (reading) {
      setReading(false);
      const stopped = await commands
        .ttsStop()
        .catch((failure) => ({ status: "error" as const, error: message(failure) }));
      if (stopped.status === "error") setError(String(stopped.error));
      return;
    }
    setError(null);
    setReading(true);
    try {
      const result = await commands.ttsSpeakReader(run.transcript, null, null, 1, "reader_document", false);
      if (result.status === "error")
        setError(String(result.error) || t("dictate.files.readFailed", { defaultValue: "Reader playback failed." }));
    } catch (failure) {
      setError(message(failure) || t("dictate.files.readFailed", { defaultValue: "Reader playback failed." }));
    }
    setReading(false);
  };

  const status = fileStatus({
    running: run.running,
    error: run.error,
    transcript: run.transcript,
    cleanedPath: run.cleanedPath,
    mode,
  });
  const tooltip = run.cleanedPath ? fileName(run.cleanedPath) : run.selected ? fileName(run.selected) : undefined;
  const noTimestamps = t("dictate.files.noTimestamps", {
    defaultValue: "This engine does not provide timestamps. Switch to Whisper or Parakeet for SRT/VTT export.",
  });
  const noSegments = run.segments.length === 0;
  const noText = run.transcript.trim() === "" || run.running;

  return (
    <div className="file-view">
      <div className="file-status-row">
        <p className="file-status" aria-live="polite" title={tooltip} data-testid="file-transcription-status">
          {status.busy && <LoaderCircle size={14} className="history-spin" aria-hidden="true" />}
          {`${status.label} · ${status.detail}`}
          {run.running && run.selected && (
            <span className="visually-hidden">
              {t("dictate.files.currentFile", {
                defaultValue: "Current file: {{fileName}}",
                fileName: fileName(run.selected),
              })}
            </span>
          )}
        </p>
        <ModelChip />
      </div>
      <div className="file-action">
        <div>
          <h4>{t("dictate.files.action", { defaultValue: "Action" })}</h4>
          <p className="file-note">
            {mode === "clean_transcribe"
              ? t("dictate.files.actionClean", {
                  defaultValue: "Clean the recording first, then transcribe the cleaned audio.",
                })
              : t("dictate.files.actionTranscribe", {
                  defaultValue: "Transcribe the original imported audio or video.",
                })}
          </p>
        </div>
        <SegmentedControl
          ariaLabel={t("dictate.files.actionControl", { defaultValue: "File action" })}
          value={mode}
          onChange={(value) => setMode(value === "clean_transcribe" ? "clean_transcribe" : "transcribe")}
          items={[
            { value: "transcribe", label: t("dictate.files.transcribe", { defaultValue: "Transcribe" }) },
            {
              value: "clean_transcribe",
              label: t("dictate.files.cleanTranscribe", { defaultValue: "Clean + Transcribe" }),
            },
          ]}
        />
      </div>
      <div className={`file-drop${dragging ? " file-drop--over" : ""}`}>
        <p>
          {dragging
            ? t("dictate.files.release", { defaultValue: "Release to transcribe" })
            : mode === "clean_transcribe"
              ? t("dictate.files.dropClean", { defaultValue: "Drop audio or video to clean and transcribe" })
              : t("dictate.files.drop", { defaultValue: "Drop audio or video to transcribe" })}
        </p>
        <p className="file-note">{t("dictate.files.or", { defaultValue: "or" })}</p>
        <button type="button" className="file-link" disabled={run.running} onClick={() => void pick()}>
          {run.running
            ? t("dictate.files.transcribingEllipsis", { defaultValue: "Transcribing…" })
            : t("dictate.files.pick", { defaultValue: "Pick File" })}
        </button>
      </div>
      {run.selected && (
        <p className="file-selected">
          {fileName(run.selected)}
          {run.cleanedPath &&
            ` · ${t("dictate.files.cleaned", { defaultValue: "Cleaned:" })} ${fileName(run.cleanedPath)}`}
        </p>
      )}
      <label className="file-output">
        {t("dictate.files.transcript", { defaultValue: "Transcript" })}
        <textarea
          id="file-transcription-output"
          readOnly
          aria-live="polite"
          value={run.transcript}
          placeholder={
            run.cleanedPath && !run.transcript
              ? t("dictate.files.cleanedPlaceholder", {
                  defaultValue: "Cleaned audio saved. Switch to Clean + Transcribe if you also need a transcript.",
                })
              : t("dictate.files.placeholder", { defaultValue: "Transcript appears here after processing." })
          }
        />
      </label>
      {run.emotion && <Emotion emotion={run.emotion} t={t} />}
      <div className="file-footer">
        {(["srt", "vtt"] as const).map((format) => (
          <ActionButton
            key={format}
            variant="secondary"
            size="sm"
            disabled={noSegments || run.running}
            title={noSegments ? noTimestamps : undefined}
            onClick={() => void exportSubtitles(format)}
          >
            {format.toUpperCase()}
          </ActionButton>
        ))}
        <ActionButton variant="secondary" size="sm" disabled={noText} onClick={() => void read()}>
          {reading
            ? t("dictate.files.stop", { defaultValue: "Stop" })
            : t("dictate.files.read", { defaultValue: "Read" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" disabled={noText} onClick={() => void copy(run.transcript)}>
          {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
          {copied
            ? t("dictate.files.copied", { defaultValue: "Copied" })
            : t("dictate.files.copy", { defaultValue: "Copy" })}
        </ActionButton>
      </div>
    </div>
  );
}

export function FileTranscriptionSection() {
  const { t } = useTranslation();
  const [view, setView] = useState<View>("file");
  const { error } = useFileRun();
  const [adding, setAdding] = useState(false);

  const add = async () => {
    setAdding(true);
    if (await addWatchFolder()) setView("folders");
    setAdding(false);
  };

  return (
    <div className="file-workspace">
      <p className="file-note">
        {t("dictate.files.description", { defaultValue: "Drop audio or video to transcribe, clean noise, or both." })}
      </p>
      <div className="file-toolbar">
        <ActionButton variant="outline" size="sm" disabled={adding} onClick={() => void add()}>
          {`+ ${t("dictate.files.addFolder", { defaultValue: "Add folder" })}`}
        </ActionButton>
        <SegmentedControl
          ariaLabel={t("dictate.files.viewControl", { defaultValue: "File transcription view" })}
          value={view}
          onChange={(value) => setView(value === "folders" ? "folders" : "file")}
          items={[
            { value: "file", label: t("dictate.files.transcribe", { defaultValue: "Transcribe" }) },
            { value: "folders", label: t("dictate.files.folders", { defaultValue: "Folders" }) },
          ]}
        />
        <ActionButton
          variant="secondary"
          size="sm"
          className="file-toolbar__models"
          onClick={() => void openModelHubAt("analysis", "analysis")}
        >
          {t("dictate.files.models", { defaultValue: "Models" })}
        </ActionButton>
      </div>
      {view === "file" ? <FileView t={t} /> : <WatchFolders />}
      {error && (
        <div role="alert" className="file-alert">
          <p className="file-alert__title">
            {t("dictate.files.processingFailed", { defaultValue: "Processing failed" })}
          </p>
          <p>{error}</p>
        </div>
      )}
    </div>
  );
}
