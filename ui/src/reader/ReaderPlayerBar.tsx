// The Reader's docked player: the document voice, speed, export format, audio preparation,
// language, export and copy above; previous, play, next, stop and where the reading is below.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { Check, Download, LoaderCircle } from "lucide-react";
import { useTranslation } from "react-i18next";
import { useCopied } from "../components/useCopied";
import { writeDocumentState, PLAYBACK_RATES } from "./readerLibrary";
import { ReaderPlayer, shouldSaveProgress, type PlayerSource, type PlayerState } from "./readerPlayer";
import { waveformBarHeight } from "../voices/audioBars";
import { VoicePicker } from "../voices/VoicePicker";
import {
  AUDIOBOOK_FORMATS,
  languageName,
  READER_LANGUAGES,
  type AudioUnit,
  type AudiobookFormat,
  type useReaderAudio,
} from "./readerAudio";
import type { ReaderUnit } from "./readerText";
import type { ReaderVoices } from "./readerVoices";

interface ReaderPlayback {
  state: PlayerState;
  player: ReaderPlayer | null;
  audioRef: (element: HTMLAudioElement | null) => void;
}

/** One engine per mounted viewer, fed the open document's units. */
export function useReaderPlayback(
  documentId: string | null,
  units: AudioUnit[],
  rate: number,
  language: string,
  start: { index: number; positionMs: number },
  onError: (message: string) => void,
  onAudioMade: () => void,
): ReaderPlayback {
  const [state, setState] = useState<PlayerState>({
    status: "idle",
    index: 0,
    positionMs: 0,
    durationMs: 0,
    activeWord: -1,
    words: [],
  });
  const [player, setPlayer] = useState<ReaderPlayer | null>(null);
  const lastSaved = useRef(0);
  const latest = useRef({ documentId, units, onError, onAudioMade });
  latest.current = { documentId, units, onError, onAudioMade };
  const source: PlayerSource = useMemo(
    () => ({ documentId, units, rate, language }),
    [documentId, units, rate, language],
  );
  const resetKey = useRef<string | null>(null);

  const audioRef = (element: HTMLAudioElement | null) => {
    if (!element || player) return;
    const made = new ReaderPlayer(element, source, {
      onChange: setState,
      onError: (message) => latest.current.onError(message),
      onAudioMade: () => latest.current.onAudioMade(),
      onProgress: (index, positionMs) => {
        const { documentId: id, units: list } = latest.current;
        const now = Date.now();
        if (!id || !shouldSaveProgress(positionMs, now, lastSaved.current)) return;
        lastSaved.current = now;
        writeDocumentState(id, {
          progress: {
            sectionIndex: list[index]?.sectionIndex ?? 0,
            unitIndex: index,
            positionMs: Math.round(positionMs),
            updatedAt: now,
          },
        });
      },
    });
    element.addEventListener("timeupdate", () => made.tick(element.currentTime * 1000));
    element.addEventListener("ended", () => made.ended());
    element.addEventListener(
      "error",
      () => element.getAttribute("src") && latest.current.onError(element.error?.message || "Audio playback error."),
    );
    setPlayer(made);
  };

  useEffect(() => {
    if (!player) return;
    const changedDocument = resetKey.current !== documentId;
    resetKey.current = documentId;
    player.changeSource(source, changedDocument ? start : undefined);
    // The start place belongs to the document; it is read again only when another one opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [player, source]);

  useEffect(() => () => player?.dispose(), [player]);
  return { state, player, audioRef };
}

const COPIED_MS = 1_600;

interface PlayerBarProps {
  playback: ReaderPlayback;
  units: ReaderUnit[];
  sectionCount: number;
  rate: number;
  onRate: (rate: number) => void;
  language: string;
  onLanguage: (language: string) => void;
  voices: ReaderVoices;
  presetId: string | null;
  onPreset: (presetId: string) => void;
  audio: ReturnType<typeof useReaderAudio>;
  copyText: string;
  onError: (message: string) => void;
}

const BARS = Array.from({ length: 64 }, (_, i) => waveformBarHeight(i));

export function ReaderPlayerBar({
  playback,
  units,
  sectionCount,
  rate,
  onRate,
  language,
  onLanguage,
  voices,
  presetId,
  onPreset,
  audio,
  copyText,
  onError,
}: PlayerBarProps) {
  const { t } = useTranslation();
  const { copied, copy } = useCopied(COPIED_MS, () =>
    onError(t("dictate.reader.copyFailed", { defaultValue: "Failed to copy document text." })),
  );
  const [format, setFormat] = useState<AudiobookFormat>("m4b");
  const { state, player } = playback;
  const none = units.length === 0;
  const play =
    state.status === "playing"
      ? t("dictate.reader.pause", { defaultValue: "Pause" })
      : state.status === "paused"
        ? t("dictate.reader.resume", { defaultValue: "Resume" })
        : t("dictate.reader.play", { defaultValue: "Play" });
  const section = units[state.index]?.sectionIndex ?? 0;
  const ready = !!audio.status && audio.status.total_count > 0 && audio.status.missing_count === 0;
  const upper = format.toUpperCase();
  const languageLabel = t(`dictate.reader.languages.${language}`, { defaultValue: languageName(language) });
  const exportLabel = t("dictate.reader.audio.export", { defaultValue: "Export {{format}} audiobook", format: upper });
  const last = Math.max(0, units.length - 1);
  return (
    <div className="reader-docked-player">
      <audio ref={playback.audioRef} preload="auto" />
      <div className="reader-docked-player__float">
        <VoicePicker
          value={presetId}
          presets={voices.presets}
          presetVoices={voices.rows}
          ttsModels={voices.models}
          allowDefault={false}
          triggerSize="sm"
          onSelectPreset={onPreset}
          onSelectDefault={() => {}}
          onCreatePresetFromVoice={voices.presetFor}
        />
        <select
          id="reader-playback-speed"
          aria-label={t("dictate.reader.speed", { defaultValue: "Speed" })}
          value={rate}
          onChange={(event) => onRate(Number(event.target.value))}
        >
          {PLAYBACK_RATES.map((value) => (
            <option key={value} value={value}>
              {t("dictate.reader.rate", { defaultValue: "{{rate}}x", rate: value })}
            </option>
          ))}
        </select>
        <select
          id="reader-audiobook-format"
          aria-label={t("dictate.reader.audio.format", { defaultValue: "Export format" })}
          title={`${t("dictate.reader.audio.format", { defaultValue: "Export format" })}: ${upper}`}
          value={format}
          onChange={(event) => setFormat(event.target.value as AudiobookFormat)}
        >
          {AUDIOBOOK_FORMATS.map((value) => (
            <option key={value} value={value}>
              {value.toUpperCase()}
            </option>
          ))}
        </select>
        <button type="button" disabled={none || audio.preparing || ready} onClick={() => void audio.prepare()}>
          {audio.preparing ? (
            <>
              <LoaderCircle size={14} className="history-spin" aria-hidden="true" />
              {t("dictate.reader.audio.preparing", { defaultValue: "Preparing" })}
            </>
          ) : ready ? (
            <>
              <Check size={14} aria-hidden="true" />
              {t("dictate.reader.audio.ready", { defaultValue: "Ready" })}
            </>
          ) : (
            t("dictate.reader.audio.prepare", { defaultValue: "Prepare audio" })
          )}
        </button>
        <select
          className={language === "auto" ? undefined : "reader-docked-player__active"}
          aria-label={t("dictate.reader.language", { defaultValue: "Reader language" })}
          title={t("dictate.reader.languageTooltip", {
            defaultValue: "Language: {{language}}",
            language: languageLabel,
          })}
          value={language}
          onChange={(event) => onLanguage(event.target.value)}
        >
          {READER_LANGUAGES.some(([code]) => code === language) ? null : (
            <option value={language}>{languageLabel}</option>
          )}
          {READER_LANGUAGES.map(([code, name]) => (
            <option key={code} value={code}>
              {t(`dictate.reader.languages.${code}`, { defaultValue: name })}
            </option>
          ))}
        </select>
        <button
          type="button"
          aria-label={exportLabel}
          title={exportLabel}
          disabled={none || audio.exporting}
          onClick={() => void audio.exportAudiobook(format)}
        >
          {audio.exporting ? (
            <>
              <LoaderCircle size={14} className="history-spin" aria-hidden="true" />
              {t("dictate.reader.audio.exporting", { defaultValue: "Exporting" })}
            </>
          ) : (
            <Download size={14} aria-hidden="true" />
          )}
        </button>
        <button type="button" onClick={() => void copy(copyText)}>
          {copied
            ? t("dictate.reader.copied", { defaultValue: "Copied" })
            : t("dictate.reader.copySection", { defaultValue: "Copy section" })}
        </button>
      </div>
      <div className="reader-docked-player__main">
        <button type="button" disabled={none} onClick={() => player?.seekUnit(state.index - 1)}>
          {t("dictate.reader.previous", { defaultValue: "Previous" })}
        </button>
        <button type="button" className="reader-docked-player__play" disabled={none} onClick={() => player?.toggle()}>
          {play}
        </button>
        <button type="button" disabled={none} onClick={() => player?.seekUnit(state.index + 1)}>
          {t("dictate.reader.next", { defaultValue: "Next" })}
        </button>
        <button type="button" disabled={state.status === "idle"} onClick={() => player?.stop()}>
          {t("dictate.reader.stop", { defaultValue: "Stop" })}
        </button>
        <span
          className={`reader-position${state.status === "playing" ? " reader-position--bars" : ""}`}
          style={{ "--reader-filled": `${last ? (state.index / last) * 100 : 0}%` } as CSSProperties}
        >
          {state.status === "playing" && (
            <span className="reader-position__bars" aria-hidden="true">
              {BARS.map((height, i) => (
                <span
                  key={i}
                  className={
                    last && i / 63 <= state.index / last
                      ? "reader-position__bar reader-position__bar--done"
                      : "reader-position__bar"
                  }
                  style={{ height: `${height}%` }}
                />
              ))}
            </span>
          )}
          <input
            type="range"
            aria-label={t("dictate.reader.position", { defaultValue: "Reading position" })}
            min={0}
            max={last}
            step={1}
            value={state.index}
            disabled={none}
            onChange={(event) => player?.seekUnit(Number(event.target.value))}
          />
        </span>
        <span className="reader-docked-player__where">
          {none
            ? t("dictate.reader.nothing", { defaultValue: "Nothing to read" })
            : t("dictate.reader.part", {
                defaultValue: "Part {{current}} of {{total}}",
                current: state.index + 1,
                total: units.length,
              })}
          {!none && (
            <small>
              {t("dictate.reader.sectionOf", {
                defaultValue: "Section {{current}} of {{total}}",
                current: section + 1,
                total: sectionCount,
              })}
            </small>
          )}
        </span>
      </div>
    </div>
  );
}
