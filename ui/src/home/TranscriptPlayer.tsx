// The transcript view's docked player: play, scrub and time, with the title, navigation and
// reveal controls floating above it.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { ChevronLeft, ChevronRight, FolderOpen, Pause, Play } from "lucide-react";
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { IconButton } from "../components/ActionButton";
import { displayTitle, timeLabel } from "./historyText";
import { clockTime } from "./transcriptText";

// Changes one history entry in the list the view holds.
export type EntryUpdate = (id: number, change: (entry: HistoryEntry) => HistoryEntry) => void;

const TITLE_LENGTH = 120;

interface TranscriptPlayerProps {
  entry: HistoryEntry;
  newer?: HistoryEntry;
  older?: HistoryEntry;
  onSelect: (id: number) => void;
  loadAudio: (fileName: string) => Promise<string | null>;
  update: EntryUpdate;
}

function TitleButton({ entry, update }: { entry: HistoryEntry; update: EntryUpdate }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState("");
  const cancelled = useRef(false);
  const title = displayTitle(entry);

  const commit = async () => {
    setEditing(false);
    const wanted = text.trim();
    if (cancelled.current || wanted === "" || wanted === title) return;
    try {
      const result = await commands.updateHistoryEntryDisplayTitle(entry.id, wanted);
      if (result.status === "error") throw new Error(String(result.error));
      update(entry.id, (shown) => ({ ...shown, display_title: wanted, display_title_source: "user" }));
    } catch (error) {
      toast.error(
        t("dictate.transcript.titleError", {
          defaultValue: "Could not save title: {{error}}",
          error: error instanceof Error ? error.message : String(error),
        }),
      );
    }
  };

  if (!editing) {
    return (
      <button
        type="button"
        className="history-transcript-floating-title"
        aria-label={t("dictate.transcript.editTitle", { defaultValue: "Edit recording title" })}
        onClick={() => {
          cancelled.current = false;
          setText(title);
          setEditing(true);
        }}
      >
        {title}
      </button>
    );
  }
  return (
    <input
      className="history-transcript-title-input"
      aria-label={t("dictate.transcript.editTitle", { defaultValue: "Edit recording title" })}
      autoFocus
      maxLength={TITLE_LENGTH}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") event.currentTarget.blur();
        if (event.key === "Escape") {
          cancelled.current = true;
          setEditing(false);
        }
      }}
      onBlur={() => void commit()}
    />
  );
}

export function TranscriptPlayer({ entry, newer, older, onSelect, loadAudio, update }: TranscriptPlayerProps) {
  const { t, i18n } = useTranslation();
  const audio = useRef<HTMLAudioElement>(null);
  const kept = useRef<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState((entry.duration_ms ?? 0) / 1000);

  // The player lives as long as its entry: leaving the entry gives the recording's address back.
  useEffect(
    () => () => {
      if (kept.current) URL.revokeObjectURL(kept.current);
      kept.current = null;
    },
    [],
  );

  useEffect(() => {
    if (!playing) return;
    let frame = requestAnimationFrame(function tick() {
      setTime(audio.current?.currentTime ?? 0);
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  const toggle = async () => {
    const element = audio.current;
    if (loading || !element) return;
    if (playing) {
      element.pause();
      setPlaying(false);
      return;
    }
    if (!kept.current) {
      setLoading(true);
      kept.current = await loadAudio(entry.file_name);
      setLoading(false);
    }
    if (!kept.current) return;
    if (element.src !== kept.current) element.src = kept.current;
    try {
      await element.play();
      setPlaying(true);
    } catch (error) {
      console.error("Failed to play recording:", error);
    }
  };

  const reveal = async () => {
    try {
      const result = await commands.revealHistoryRecordingInFolder(entry.file_name);
      if (result.status === "error") throw new Error(String(result.error));
    } catch (error) {
      toast.error(
        t("settings.history.showInFolderError", {
          defaultValue: "Could not show recording: {{error}}",
          error: error instanceof Error ? error.message : String(error),
        }),
      );
    }
  };

  const newerLabel = t("dictate.transcript.newer", { defaultValue: "Newer dictation" });
  const olderLabel = t("dictate.transcript.older", { defaultValue: "Older dictation" });
  const revealLabel = t("settings.history.showInFolder", { defaultValue: "Show recording in folder" });
  const playLabel = playing
    ? t("dictate.transcript.pause", { defaultValue: "Pause" })
    : t("dictate.transcript.play", { defaultValue: "Play" });

  return (
    <div className="history-transcript-docked-player">
      <div className="history-transcript-floating">
        <span className="history-transcript-pill">{timeLabel(entry.timestamp, i18n.language)}</span>
        <TitleButton entry={entry} update={update} />
        <IconButton
          aria-label={newerLabel}
          title={newerLabel}
          disabled={!newer}
          onClick={() => newer && onSelect(newer.id)}
        >
          <ChevronLeft size={16} aria-hidden="true" />
        </IconButton>
        <IconButton
          aria-label={olderLabel}
          title={olderLabel}
          disabled={!older}
          onClick={() => older && onSelect(older.id)}
        >
          <ChevronRight size={16} aria-hidden="true" />
        </IconButton>
        <IconButton aria-label={revealLabel} title={revealLabel} onClick={() => void reveal()}>
          <FolderOpen size={16} aria-hidden="true" />
        </IconButton>
      </div>
      <div className="history-transcript-player-row">
        <IconButton aria-label={playLabel} title={playLabel} disabled={loading} onClick={() => void toggle()}>
          {playing ? <Pause size={16} aria-hidden="true" /> : <Play size={16} aria-hidden="true" />}
        </IconButton>
        <input
          type="range"
          aria-label={t("dictate.transcript.timeline", { defaultValue: "Audio timeline" })}
          min={0}
          max={duration || 0}
          step={0.01}
          value={Math.min(time, duration || 0)}
          onChange={(event) => {
            const at = Number(event.target.value);
            if (audio.current) audio.current.currentTime = at;
            setTime(at);
          }}
        />
        <span className="history-transcript-time">
          {clockTime(time)} / {clockTime(duration)}
        </span>
      </div>
      <audio
        ref={audio}
        preload="metadata"
        onLoadedMetadata={(event) =>
          Number.isFinite(event.currentTarget.duration) && setDuration(event.currentTarget.duration)
        }
        onEnded={() => {
          setPlaying(false);
          setTime(
            audio.current?.duration && Number.isFinite(audio.current.duration) ? audio.current.duration : duration,
          );
        }}
      />
    </div>
  );
}
