// Bar heights (percent) of the two audio timelines, and their time labels.

export const ROW_BARS = 36;
const LOWEST_ROW_BAR = 22;

/** A row's bars from its audio: the loudest sample of each stretch against the loudest of all,
 * 22 to 100 %; silence and an empty recording stay at the lowest. */
export function peakBars(samples: ArrayLike<number>, count = ROW_BARS): number[] {
  const peaks = Array.from({ length: count }, (_, bar) => {
    const from = Math.floor((bar * samples.length) / count);
    const to = Math.max(from + 1, Math.floor(((bar + 1) * samples.length) / count));
    let peak = 0;
    for (let i = from; i < Math.min(to, samples.length); i++) peak = Math.max(peak, Math.abs(samples[i]));
    return peak;
  });
  const loudest = Math.max(...peaks);
  return peaks.map((peak) =>
    loudest > 0 ? Math.round(LOWEST_ROW_BAR + (100 - LOWEST_ROW_BAR) * (peak / loudest)) : LOWEST_ROW_BAR,
  );
}

/** The 64-bar wide player: 20 to 100 %. */
export function waveformBarHeight(i: number): number {
  const wave = Math.sin(0.5 * i + 0.4) * Math.cos(0.27 * i + 1.3) * (1 - 0.2 * Math.abs(i / 63 - 0.5));
  return Math.max(20, Math.min(100, Math.round(40 + 60 * Math.abs(wave))));
}

export function formatPlayTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return "0:00";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** "1:05 / 3:20", or "—:—" without a duration. The length is rounded as the rows' duration label
 * rounds it, so a clip of 7.6 s reads 0:08 in both. */
export function playLabel(position: number, duration: number | null): string {
  if (duration === null || !Number.isFinite(duration) || duration <= 0) return "—:—";
  return `${formatPlayTime(position)} / ${formatPlayTime(Math.round(duration))}`;
}

/** 100 % within 0.1 s of the end, else the played share clamped to 0–100 %. */
export function playProgress(position: number, duration: number | null): number {
  if (!duration || !Number.isFinite(duration) || duration <= 0) return 0;
  if (duration - position <= 0.1) return 100;
  return Math.max(0, Math.min(100, (position / duration) * 100));
}
