// A list row that plays one piece of audio: by the page, or by the shell when the page asks it to.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle, Pause, Play } from "lucide-react";
import { playLabel, playProgress, ROW_BARS } from "./audioBars";
import { audioPeaks } from "./audioPeaks";
import "./voices.css";

interface AudioRowPlayerProps {
  src?: string | null;
  onLoadRequest?: () => Promise<string>;
  onPlayRequest?: () => Promise<void>;
  onStopRequest?: () => void | Promise<void>;
  autoPlay?: boolean;
  title?: ReactNode;
  meta?: ReactNode;
  actions?: ReactNode;
  starred?: boolean;
  selected?: boolean;
  artwork?: ReactNode;
  initialDuration?: number | null;
}

// Audio made in the page lives at a blob: address until it is given back.
const release = (url: string | null) => {
  if (url?.startsWith("blob:")) URL.revokeObjectURL(url);
};

/** The bars of the audio at `source`; none until it is decoded, or when it cannot be. */
function useAudioPeaks(source: string | null): number[] | null {
  const [peaks, setPeaks] = useState<{ source: string; bars: number[] } | null>(null);
  useEffect(() => {
    if (!source) return;
    let current = true;
    audioPeaks(source).then(
      (bars) => current && setPeaks({ source, bars }),
      (error) => console.warn("The audio's waveform could not be read:", error),
    );
    return () => {
      current = false;
    };
  }, [source]);
  return peaks && peaks.source === source ? peaks.bars : null;
}

export function AudioRowPlayer(props: AudioRowPlayerProps) {
  const { t } = useTranslation();
  const audio = useRef<HTMLAudioElement>(null);
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);
  const [loading, setLoading] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState<number | null>(props.initialDuration ?? null);
  const [dragAt, setDragAt] = useState<number | null>(null);
  const playWhenReady = useRef(false);
  const source = props.src ?? loadedSrc;
  // Until its audio is known a row draws level bars, never another row's shape.
  const peaks = useAudioPeaks(source);

  useEffect(() => {
    setPosition(0);
    setDuration(props.initialDuration ?? null);
    setPlaying(false);
  }, [props.src, props.initialDuration]);

  useEffect(() => () => release(loadedSrc), [loadedSrc]);

  const startAudio = useCallback((failure: string) => {
    Promise.resolve(audio.current?.play()).then(
      () => setPlaying(true),
      (error) => console.error(failure, error),
    );
  }, []);

  // A source that arrives with autoplay on, or after a press that asked for it, starts playing.
  useEffect(() => {
    if (!source) return;
    if (playWhenReady.current) {
      playWhenReady.current = false;
      startAudio("Playback failed:");
    } else if (props.autoPlay) {
      startAudio("Auto-play failed:");
    }
  }, [source, props.autoPlay, startAudio]);

  useEffect(() => {
    if (!playing) return;
    let frame = requestAnimationFrame(function read() {
      if (audio.current) setPosition(audio.current.currentTime);
      frame = requestAnimationFrame(read);
    });
    return () => cancelAnimationFrame(frame);
  }, [playing]);

  const toggle = async () => {
    try {
      if (playing) {
        if (props.onStopRequest) await props.onStopRequest();
        else audio.current?.pause();
        setPlaying(false);
      } else if (props.onPlayRequest) {
        setLoading(true);
        await props.onPlayRequest();
        setPlaying(true);
      } else if (!source && props.onLoadRequest) {
        setLoading(true);
        playWhenReady.current = true;
        setLoadedSrc(await props.onLoadRequest());
      } else {
        startAudio("Playback failed:");
      }
    } catch (error) {
      playWhenReady.current = false;
      console.error("Playback failed:", error);
    } finally {
      setLoading(false);
    }
  };

  const timeAt = (event: ReactPointerEvent<HTMLElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    const share = box.width > 0 ? Math.max(0, Math.min(1, (event.clientX - box.left) / box.width)) : 0;
    return share * (duration ?? 0);
  };

  // The audio jumps only when the press ends, wherever in the window that is.
  useEffect(() => {
    if (dragAt === null) return;
    const end = () => {
      if (audio.current) audio.current.currentTime = dragAt;
      setPosition(dragAt);
      setDragAt(null);
    };
    window.addEventListener("pointerup", end);
    return () => window.removeEventListener("pointerup", end);
  }, [dragAt]);

  const shown = dragAt ?? position;
  const progress = playProgress(shown, duration);
  const label = loading
    ? t("storyAudio.loadingAudio", { defaultValue: "Loading audio" })
    : playing
      ? t("storyAudio.pause", { defaultValue: "Pause" })
      : t("storyAudio.play", { defaultValue: "Play" });

  return (
    <div className={props.selected ? "audio-row audio-row--selected" : "audio-row"}>
      {props.artwork}
      <button type="button" className="audio-row__play" aria-label={label} title={label} onClick={() => void toggle()}>
        {loading ? (
          <LoaderCircle size={16} aria-hidden="true" />
        ) : playing ? (
          <Pause size={16} aria-hidden="true" />
        ) : (
          <Play size={16} aria-hidden="true" />
        )}
      </button>
      <div className="audio-row__body">
        <div className="audio-row__title">
          {props.title}
          {props.starred && (
            <span className="audio-row__star" aria-label={t("storyAudio.starred", { defaultValue: "Starred" })}>
              ★
            </span>
          )}
        </div>
        {props.meta && <div className="audio-row__meta">{props.meta}</div>}
        <div
          className="audio-row__timeline"
          role="slider"
          aria-label={t("storyAudio.timelineAriaLabel", { defaultValue: "Audio timeline" })}
          aria-valuemin={0}
          aria-valuemax={duration ?? 0}
          aria-valuenow={Math.round(shown)}
          onPointerDown={(event) => duration && setDragAt(timeAt(event))}
          onPointerMove={(event) => dragAt !== null && setDragAt(timeAt(event))}
        >
          {Array.from({ length: ROW_BARS }, (_, i) => (
            <span
              key={i}
              className={
                ((i + 0.5) / ROW_BARS) * 100 <= progress ? "audio-row__bar audio-row__bar--played" : "audio-row__bar"
              }
              style={peaks ? { height: `${peaks[i]}%` } : undefined}
            />
          ))}
        </div>
        <span className="audio-row__time">{playLabel(shown, duration)}</span>
      </div>
      {props.actions}
      {/* A media element is costly to make, and a list has many rows that are never played. */}
      {source && (
        <audio
          ref={audio}
          src={source}
          preload="metadata"
          onLoadedMetadata={(event) =>
            Number.isFinite(event.currentTarget.duration) && setDuration(event.currentTarget.duration)
          }
          onPause={() => setPlaying(false)}
          onEnded={() => setPlaying(false)}
        />
      )}
    </div>
  );
}
