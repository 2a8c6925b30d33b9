// The Reader's reading engine: each playback unit synthesized by the shell, played one after
// another with the next two prepared ahead, a small cache of unit audio in the page, and a run
// token so that late answers of an older start are dropped.
import { commands } from "../bindings/commands";
import { invoke } from "../lib/invoke";
import type { ReaderUnit } from "./readerText";

export interface TimedWord {
  text: string;
  startMs: number;
  endMs: number;
}

export interface UnitAudio {
  url: string;
  durationMs: number;
  words: TimedWord[];
}

const CACHE_LIMIT = 16;
const PREFETCH = 2;
const PROGRESS_MS = 80;
const SAVE_MS = 1_500;

export function cacheKey(unitId: string, presetId: string | null, rate: number, language: string): string {
  return `${unitId}::${presetId ?? ""}::${rate}::${language === "auto" ? "" : language}`;
}

/** Unit audio by insertion; the seventeenth entry gives the oldest one's address back. */
export class UnitAudioCache {
  private entries = new Map<string, UnitAudio>();
  get(key: string) {
    return this.entries.get(key);
  }
  put(key: string, audio: UnitAudio) {
    this.entries.set(key, audio);
    while (this.entries.size > CACHE_LIMIT) {
      const [oldest, entry] = this.entries.entries().next().value as [string, UnitAudio];
      URL.revokeObjectURL(entry.url);
      this.entries.delete(oldest);
    }
  }
  clear() {
    for (const entry of this.entries.values()) URL.revokeObjectURL(entry.url);
    this.entries.clear();
  }
}

/** Whether a progress report is written: not within 1,500 ms of the last one, except at 0. */
export function shouldSaveProgress(positionMs: number, now: number, lastSaved: number): boolean {
  return positionMs === 0 || now - lastSaved >= SAVE_MS;
}

/** The unit with its words, the last whose start has passed; 0 before the first, −1 without. */
export function activeWord(words: TimedWord[], timeMs: number): number {
  if (words.length === 0) return -1;
  let active = 0;
  words.forEach((word, index) => {
    if (word.startMs <= timeMs) active = index;
  });
  return active;
}

export interface Chapter {
  title: string;
  units: { id: string; text: string; preset_id: string | null }[];
}

/** The units grouped by section for an audiobook, in section order. */
export function audiobookChapters(units: (ReaderUnit & { presetId?: string | null })[], titles: string[]): Chapter[] {
  const bySection = new Map<number, Chapter["units"]>();
  for (const unit of units) {
    const list = bySection.get(unit.sectionIndex) ?? [];
    list.push({ id: unit.id, text: unit.text, preset_id: unit.presetId ?? null });
    bySection.set(unit.sectionIndex, list);
  }
  return [...bySection.entries()]
    .sort(([a], [b]) => a - b)
    .map(([section, list]) => ({ title: titles[section] || `Section ${section + 1}`, units: list }));
}

/** The label of a preset made for a voice: the voice alone for the system voices. */
export function presetLabel(modelLabel: string, voiceLabel: string | null): string {
  if (!voiceLabel) return modelLabel;
  return modelLabel === "System Voices" ? voiceLabel : `${modelLabel} - ${voiceLabel}`;
}

export interface PlayerAudio {
  src: string;
  currentTime: number;
  play(): Promise<void>;
  pause(): void;
}

export interface PlayerSource {
  documentId: string | null;
  units: (ReaderUnit & { presetId?: string | null })[];
  rate: number;
  language: string;
}

export type PlayerStatus = "idle" | "playing" | "paused";

export interface PlayerState {
  status: PlayerStatus;
  index: number;
  positionMs: number;
  durationMs: number;
  activeWord: number;
  words: TimedWord[];
}

export interface PlayerEvents {
  onChange: (state: PlayerState) => void;
  onProgress: (index: number, positionMs: number) => void;
  onError: (message: string) => void;
  // A unit's audio was made anew, so the program's cache changed.
  onAudioMade?: () => void;
}

async function synthesize(
  source: PlayerSource,
  unit: PlayerSource["units"][number],
): Promise<UnitAudio & { cacheHit: boolean }> {
  if (!source.documentId) throw new Error("No document is open.");
  const result = await commands.synthesizeReaderAudioUnit(
    source.documentId,
    { id: unit.id, text: unit.text, preset_id: unit.presetId ?? null },
    source.rate,
    source.language === "auto" ? null : source.language,
  );
  if (result.status === "error") throw new Error(String(result.error));
  const bytes = await invoke<ArrayBuffer | number[]>("plugin:fs|read_file", { path: result.data.path });
  const data = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes);
  return {
    url: URL.createObjectURL(new Blob([data], { type: "audio/wav" })),
    durationMs: result.data.duration_ms,
    words: (result.data.words ?? []).map((word) => ({ text: word.text, startMs: word.start_ms, endMs: word.end_ms })),
    cacheHit: !!result.data.cache_hit,
  };
}

export class ReaderPlayer {
  state: PlayerState = { status: "idle", index: 0, positionMs: 0, durationMs: 0, activeWord: -1, words: [] };
  readonly cache = new UnitAudioCache();
  private token = 0;
  private loading = new Map<string, Promise<UnitAudio>>();
  private lastReport = 0;

  constructor(
    private audio: PlayerAudio,
    private source: PlayerSource,
    private events: PlayerEvents,
  ) {}

  private set(change: Partial<PlayerState>) {
    this.state = { ...this.state, ...change };
    this.events.onChange(this.state);
  }

  private key(unit: PlayerSource["units"][number]) {
    return cacheKey(unit.id, unit.presetId ?? null, this.source.rate, this.source.language);
  }

  /** The unit's audio from the cache, from a load already running, or from the shell. */
  load(index: number): Promise<UnitAudio> {
    const unit = this.source.units[index];
    if (!unit) return Promise.reject(new Error("No document is open."));
    const key = this.key(unit);
    const cached = this.cache.get(key);
    if (cached) return Promise.resolve(cached);
    const running = this.loading.get(key);
    if (running) return running;
    const started = synthesize(this.source, unit)
      .then(({ cacheHit, ...audio }) => {
        this.cache.put(key, audio);
        if (!cacheHit) this.events.onAudioMade?.();
        return audio;
      })
      .finally(() => this.loading.delete(key));
    this.loading.set(key, started);
    return started;
  }

  async playUnit(index: number, offsetMs = 0): Promise<void> {
    const units = this.source.units;
    if (units.length === 0) return;
    const at = Math.min(Math.max(0, index), units.length - 1);
    const token = ++this.token;
    this.audio.pause();
    this.set({ status: "playing", index: at, positionMs: offsetMs, activeWord: -1 });
    for (let ahead = 1; ahead <= PREFETCH; ahead++)
      if (at + ahead < units.length) this.load(at + ahead).catch(() => {});
    try {
      const audio = await this.load(at);
      if (token !== this.token) return;
      this.set({ words: audio.words, durationMs: audio.durationMs });
      if (this.audio.src !== audio.url) this.audio.src = audio.url;
      this.audio.currentTime = offsetMs > 0 ? Math.max(0, Math.min(offsetMs, audio.durationMs - 50)) / 1000 : 0;
      await this.audio.play();
    } catch (error) {
      if (token !== this.token) return;
      this.set({ status: "idle" });
      this.events.onError(error instanceof Error ? error.message : String(error));
    }
  }

  /** The element's time, as the page's frame loop reads it. */
  tick(timeMs: number, now = Date.now()) {
    if (this.state.status !== "playing") return;
    const word = activeWord(this.state.words, timeMs);
    if (word !== this.state.activeWord) this.set({ activeWord: word });
    if (now - this.lastReport < PROGRESS_MS) return;
    this.lastReport = now;
    this.set({ positionMs: timeMs });
    this.events.onProgress(this.state.index, timeMs);
  }

  ended() {
    if (this.state.index + 1 < this.source.units.length) {
      void this.playUnit(this.state.index + 1, 0);
      return;
    }
    this.stop();
  }

  toggle() {
    if (this.state.status === "playing") {
      this.token += 1;
      this.audio.pause();
      const position = Math.round(this.audio.currentTime * 1000);
      this.events.onProgress(this.state.index, position);
      this.set({ status: "paused", positionMs: position });
      return;
    }
    if (this.state.status === "paused" && this.audio.src && this.audio.currentTime > 0) {
      this.token += 1;
      this.set({ status: "playing" });
      this.audio.play().catch((error) => {
        this.set({ status: "idle" });
        this.events.onError(error instanceof Error ? error.message : String(error));
      });
      return;
    }
    void this.playUnit(this.state.index, this.state.positionMs);
  }

  stop() {
    this.token += 1;
    this.audio.pause();
    this.set({ status: "idle", positionMs: 0, activeWord: -1, index: 0 });
    this.events.onProgress(0, 0);
  }

  seekUnit(index: number) {
    const at = Math.min(Math.max(0, index), Math.max(0, this.source.units.length - 1));
    if (this.state.status === "playing") {
      void this.playUnit(at, 0);
      return;
    }
    this.token += 1;
    this.audio.pause();
    this.set({ index: at, positionMs: 0, words: [], activeWord: -1 });
    this.events.onProgress(at, 0);
  }

  /** New units, rate or language: playback stops at the start of its unit, so that play loads the new audio. */
  changeSource(source: PlayerSource, reset?: { index: number; positionMs: number }) {
    const documentChanged = source.documentId !== this.source.documentId;
    if (documentChanged) this.cache.clear();
    this.source = source;
    this.token += 1;
    this.audio.pause();
    const last = Math.max(0, source.units.length - 1);
    if (reset) {
      const index = Math.min(Math.max(0, reset.index), last);
      this.set({
        status: "idle",
        index,
        positionMs: index === reset.index ? reset.positionMs : 0,
        words: [],
        activeWord: -1,
      });
      return;
    }
    this.set({ status: "idle", index: Math.min(this.state.index, last), positionMs: 0, words: [], activeWord: -1 });
  }

  dispose() {
    this.token += 1;
    this.audio.pause();
    this.cache.clear();
  }
}
