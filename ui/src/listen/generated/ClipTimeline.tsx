// The clips of a rendered story on one line: select, seek and adjust them in the view only.
import { useEffect, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../../components/ActionButton";
import { invoke } from "../../lib/invoke";
import { clipBoxes, nudgeClip, resizeClip, sortClips, type Clip } from "./generatedAudio";

const DEFAULT_PEAKS = [0.2, 0.45, 0.3, 0.5];
const HEIGHT = 40;

/** The clip record of a story, read through the shell. */
async function readClips(path: string): Promise<Clip[]> {
  const bytes = await invoke<number[] | ArrayBuffer>("plugin:fs|read_file", { path });
  const text = new TextDecoder().decode(bytes instanceof ArrayBuffer ? bytes : Uint8Array.from(bytes));
  const record = JSON.parse(text) as { clips?: Clip[] };
  return sortClips(record.clips ?? []);
}

/** Half the height of each waveform bar. */
export const barHalfHeight = (peak: number) => (Math.min(1, Math.max(0.04, Math.abs(peak))) * 0.72 * HEIGHT) / 2;

export function ClipTimeline({
  path,
  itemMs,
  audioMs,
  positionMs,
  onSeek,
}: {
  path: string;
  itemMs: number;
  audioMs: number;
  positionMs: number;
  onSeek: (ms: number) => void;
}) {
  const { t } = useTranslation();
  const [clips, setClips] = useState<Clip[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [selected, setSelected] = useState(0);
  useEffect(() => {
    let current = true;
    setClips(null);
    setFailed(false);
    readClips(path).then(
      (list) => current && (setClips(list), setSelected(0)),
      () => current && setFailed(true),
    );
    return () => void (current = false);
  }, [path]);
  if (failed)
    return (
      <p className="listen-note">{t("storyAudio.clipsUnavailable", { defaultValue: "Clip timeline unavailable." })}</p>
    );
  if (!clips || clips.length === 0) return null;
  const boxes = clipBoxes(clips, itemMs, audioMs);
  const length = Math.max(itemMs, audioMs, ...clips.map((c) => c.offset_ms + c.duration_ms), 1);
  const adjust = (change: (clip: Clip) => Clip) =>
    setClips((list) => list && list.map((clip, index) => (index === selected ? change(clip) : clip)));
  const choose = (index: number) => {
    setSelected(index);
    onSeek(clips[index].offset_ms);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowLeft" && selected > 0) choose(selected - 1);
    if (event.key === "ArrowRight" && selected < clips.length - 1) choose(selected + 1);
  };
  return (
    <div className="clip-timeline">
      <div
        className="clip-timeline__track"
        tabIndex={0}
        role="listbox"
        aria-label={t("storyAudio.clips", { defaultValue: "Clips" })}
        onKeyDown={onKeyDown}
      >
        {clips.map((clip, index) => (
          <button
            key={clip.id}
            type="button"
            role="option"
            aria-selected={index === selected}
            className="clip-timeline__clip"
            style={{ left: `${boxes[index].left}%`, width: `${boxes[index].width}%` }}
            onClick={() => choose(index)}
          >
            <span>{`${clip.speaker} ${index + 1}`}</span>
            <svg
              viewBox={`0 0 ${(clip.waveform_peaks.length || DEFAULT_PEAKS.length) * 4} ${HEIGHT}`}
              preserveAspectRatio="none"
              aria-hidden="true"
            >
              {(clip.waveform_peaks.length ? clip.waveform_peaks : DEFAULT_PEAKS).map((peak, i) => (
                <rect
                  key={i}
                  x={i * 4}
                  width={3}
                  y={HEIGHT / 2 - barHalfHeight(peak)}
                  height={barHalfHeight(peak) * 2}
                />
              ))}
            </svg>
          </button>
        ))}
        <span className="clip-timeline__playhead" style={{ left: `${Math.min(100, (positionMs / length) * 100)}%` }} />
      </div>
      <span className="listen-toolbar">
        <ActionButton variant="secondary" size="sm" onClick={() => adjust((c) => nudgeClip(c, -100))}>
          {t("storyAudio.nudgeEarlier", { defaultValue: "Nudge earlier" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={() => adjust((c) => nudgeClip(c, 100))}>
          {t("storyAudio.nudgeLater", { defaultValue: "Nudge later" })}
        </ActionButton>
        <ActionButton
          variant="secondary"
          size="sm"
          aria-label={t("storyAudio.shorten", { defaultValue: "Shorten clip preview" })}
          onClick={() => adjust((c) => resizeClip(c, -100))}
        >
          -100
        </ActionButton>
        <ActionButton
          variant="secondary"
          size="sm"
          aria-label={t("storyAudio.lengthen", { defaultValue: "Lengthen clip preview" })}
          onClick={() => adjust((c) => resizeClip(c, 100))}
        >
          +100
        </ActionButton>
      </span>
    </div>
  );
}
