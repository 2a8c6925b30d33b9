// Bar heights (percent) of the two audio timelines, and their time labels.

export const ROW_BARS = 36;

/** The 36-bar row timeline: 22 to 100 %. */
export function rowBarHeight(i: number): number {
  const wave = Math.sin(0.7 * i + 0.3) * Math.cos(0.32 * i + 1.1) * (1 - 0.25 * Math.abs(i / 35 - 0.5));
  return Math.max(22, Math.min(100, Math.round(45 + 55 * Math.abs(wave))));
}

/** The row timeline's heights as a style sheet: a list of rows then sets no style on each bar. */
export function rowBarSheet(): string {
  return Array.from({ length: ROW_BARS }, (_, i) => `.audio-row__bar:nth-child(${i + 1}) { height: ${rowBarHeight(i)}%; }`).join("\n");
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
