// The wide player of the story pages: play button, 64 bars with a scrub range, and times.
// The page owns the audio element and hands in its state.
import { LoaderCircle, Pause, Play } from "lucide-react";
import { formatPlayTime, playProgress, waveformBarHeight } from "./audioBars";
import "./voices.css";

interface WaveformPlayerProps {
  playing: boolean;
  loading?: boolean;
  position: number;
  duration: number | null;
  onToggle: () => void;
  onSeek: (seconds: number) => void;
  playLabel: string;
  pauseLabel: string;
  scrubLabel: string;
}

const BARS = Array.from({ length: 64 }, (_, i) => waveformBarHeight(i));

export function WaveformPlayer(props: WaveformPlayerProps) {
  const progress = playProgress(props.position, props.duration);
  const label = props.playing ? props.pauseLabel : props.playLabel;
  return (
    <div className="waveform-player">
      <button type="button" className="waveform-player__play" aria-label={label} onClick={props.onToggle}>
        {props.loading ? (
          <LoaderCircle size={18} aria-hidden="true" />
        ) : props.playing ? (
          <Pause size={18} aria-hidden="true" />
        ) : (
          <Play size={18} aria-hidden="true" />
        )}
      </button>
      <div className="waveform-player__bars" aria-hidden="true">
        {BARS.map((height, i) => (
          <span
            key={i}
            className={
              ((i + 0.5) / 64) * 100 <= progress
                ? "waveform-player__bar waveform-player__bar--played"
                : "waveform-player__bar"
            }
            style={{ height: `${height}%` }}
          />
        ))}
      </div>
      <input
        type="range"
        className="waveform-player__scrub"
        aria-label={props.scrubLabel}
        min={0}
        max={props.duration ?? 0}
        step={0.01}
        value={props.position}
        onChange={(event) => props.onSeek(Number(event.target.value))}
      />
      <span className="waveform-player__time">{formatPlayTime(props.position)}</span>
      <span className="waveform-player__time">{props.duration ? formatPlayTime(props.duration) : "—:—"}</span>
    </div>
  );
}
