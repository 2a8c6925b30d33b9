// The Reader's docked player: previous, play, next and stop, the speed, and where the reading is.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useCopied } from "../components/useCopied";
import { writeDocumentState, PLAYBACK_RATES } from "./readerLibrary";
import { ReaderPlayer, shouldSaveProgress, type PlayerSource, type PlayerState } from "./readerPlayer";
import type { ReaderUnit } from "./readerText";

interface ReaderPlayback {
  state: PlayerState;
  player: ReaderPlayer | null;
  audioRef: (element: HTMLAudioElement | null) => void;
}

/** One engine per mounted viewer, fed the open document's units. */
export function useReaderPlayback(documentId: string | null, units: ReaderUnit[], rate: number, language: string, start: { index: number; positionMs: number }, onError: (message: string) => void): ReaderPlayback {
  const [state, setState] = useState<PlayerState>({ status: "idle", index: 0, positionMs: 0, durationMs: 0, activeWord: -1, words: [] });
  const [player, setPlayer] = useState<ReaderPlayer | null>(null);
  const lastSaved = useRef(0);
  const latest = useRef({ documentId, units, onError });
  latest.current = { documentId, units, onError };
  const source: PlayerSource = useMemo(() => ({ documentId, units, rate, language }), [documentId, units, rate, language]);
  const resetKey = useRef<string | null>(null);

  const audioRef = (element: HTMLAudioElement | null) => {
    if (!element || player) return;
    const made = new ReaderPlayer(element, source, {
      onChange: setState,
      onError: (message) => latest.current.onError(message),
      onProgress: (index, positionMs) => {
        const { documentId: id, units: list } = latest.current;
        const now = Date.now();
        if (!id || !shouldSaveProgress(positionMs, now, lastSaved.current)) return;
        lastSaved.current = now;
        writeDocumentState(id, { progress: { sectionIndex: list[index]?.sectionIndex ?? 0, unitIndex: index, positionMs: Math.round(positionMs), updatedAt: now } });
      },
    });
    element.addEventListener("timeupdate", () => made.tick(element.currentTime * 1000));
    element.addEventListener("ended", () => made.ended());
    element.addEventListener("error", () => element.getAttribute("src") && latest.current.onError(element.error?.message || "Audio playback error."));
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
  copyText: string;
  onError: (message: string) => void;
}

export function ReaderPlayerBar({ playback, units, sectionCount, rate, onRate, copyText, onError }: PlayerBarProps) {
  const { t } = useTranslation();
  const { copied, copy } = useCopied(COPIED_MS, () => onError(t("dictate.reader.copyFailed", { defaultValue: "Failed to copy document text." })));
  const { state, player } = playback;
  const none = units.length === 0;
  const play = state.status === "playing" ? t("dictate.reader.pause", { defaultValue: "Pause" }) : state.status === "paused" ? t("dictate.reader.resume", { defaultValue: "Resume" }) : t("dictate.reader.play", { defaultValue: "Play" });
  const section = units[state.index]?.sectionIndex ?? 0;
  return (
    <div className="reader-docked-player">
      <audio ref={playback.audioRef} preload="auto" />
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
      <select id="reader-playback-speed" aria-label={t("dictate.reader.speed", { defaultValue: "Speed" })} value={rate} onChange={(event) => onRate(Number(event.target.value))}>
        {PLAYBACK_RATES.map((value) => (
          <option key={value} value={value}>{`${value}x`}</option>
        ))}
      </select>
      <button type="button" onClick={() => void copy(copyText)}>
        {copied ? t("dictate.reader.copied", { defaultValue: "Copied" }) : t("dictate.reader.copySection", { defaultValue: "Copy section" })}
      </button>
      <span className="reader-docked-player__where">
        {none ? t("dictate.reader.nothing", { defaultValue: "Nothing to read" }) : t("dictate.reader.part", { defaultValue: "Part {{current}} of {{total}}", current: state.index + 1, total: units.length })}
        {!none && <small>{t("dictate.reader.sectionOf", { defaultValue: "Section {{current}} of {{total}}", current: section + 1, total: sectionCount })}</small>}
      </span>
    </div>
  );
}
