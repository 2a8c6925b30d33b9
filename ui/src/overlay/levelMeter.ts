// The overlay's level meter: microphone levels binned into bar targets, eased heights with a
// short peak memory, drawn as rounded bars. Levels arrive about 30 times a second and go
// straight into preallocated arrays; only the canvas is redrawn, once per frame.

export const DETAILED_BARS = 64;
export const SMALL_BARS = 9;

const ATTACK = 0.35;
const RELEASE = 0.12;
const PEAK_WEIGHT = 0.6;
const MIN_BAR_PX = 2;
const BAR_SHARE = 0.55;
const MAX_RADIUS_PX = 3;
export const BAR_COLOUR = "rgba(255, 255, 255, 0.92)";

export interface CanvasSurface {
  width: number;
  height: number;
  ratio: number;
}

// The part of the 2D context the meter draws with.
export type BarPainter = Pick<CanvasRenderingContext2D, "clearRect" | "beginPath" | "roundRect" | "fill" | "fillStyle">;

function level(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

export class LevelMeter {
  targets = new Float32Array(SMALL_BARS);
  displayed = new Float32Array(SMALL_BARS);
  peaks = new Float32Array(SMALL_BARS);
  position = 0;

  get count() {
    return this.targets.length;
  }

  // A new bar count starts from silence.
  setBarCount(count: number) {
    if (count === this.count) return;
    this.targets = new Float32Array(count);
    this.displayed = new Float32Array(count);
    this.peaks = new Float32Array(count);
    this.position = 0;
  }

  // A level is any finite number; anything else (the shell's null for a non-finite level) is 0.
  writeLevels(levels: unknown) {
    const { targets } = this;
    const count = targets.length;
    const length = Array.isArray(levels) ? levels.length : 0;
    if (length === 0) {
      targets.fill(0);
      return;
    }
    const values = levels as unknown[];
    let loudest = 0;
    for (let t = 0; t < count; t++) {
      const start = Math.floor((t * length) / count);
      const end = Math.min(length, Math.max(start + 1, Math.floor(((t + 1) * length) / count)));
      let sum = 0;
      for (let i = start; i < end; i++) sum += level(values[i]);
      const target = end > start ? sum / (end - start) : 0;
      targets[t] = target;
      if (target > loudest) loudest = target;
    }
    this.peaks[this.position] = loudest;
    this.position = (this.position + 1) % count;
  }

  // One frame's easing of every bar towards its target or its remembered peak.
  step() {
    const { targets, displayed, peaks, position } = this;
    const count = targets.length;
    for (let e = 0; e < count; e++) {
      const goal = Math.max(targets[e], PEAK_WEIGHT * peaks[(position + e) % count]);
      const difference = goal - displayed[e];
      displayed[e] += difference * (difference > 0 ? ATTACK : RELEASE);
    }
  }

  // Drawn only while recording, so always in the recording colour.
  draw(painter: BarPainter, surface: CanvasSurface, colour = BAR_COLOUR) {
    const { displayed } = this;
    const count = displayed.length;
    const { width, height, ratio } = surface;
    painter.clearRect(0, 0, width, height);
    const slot = width / count;
    const barWidth = Math.max(1, Math.floor(BAR_SHARE * slot));
    const radius = Math.min(barWidth / 2, MAX_RADIUS_PX * ratio);
    const minimum = MIN_BAR_PX * ratio;
    painter.fillStyle = colour;
    painter.beginPath();
    for (let e = 0; e < count; e++) {
      const envelope = 0.6 + 0.4 * Math.sin((Math.PI * (e + 0.5)) / count);
      const value = Math.min(1, Math.max(0, displayed[e])) * envelope;
      const barHeight = Math.max(minimum, value ** 0.7 * height);
      const x = Math.floor(e * slot + (slot - barWidth) / 2);
      painter.roundRect(x, (height - barHeight) / 2, barWidth, barHeight, radius);
    }
    painter.fill();
  }
}
