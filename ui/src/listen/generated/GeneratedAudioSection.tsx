// Generated audio: the story render queue, the rendered stories by day, and a player that saves
// processed copies.
import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands } from "../../bindings/commands";
import type { StoryAudioEffectPreset, StoryAudioItem, StoryRenderJobSummary } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { InlineConfirm } from "../../components/InlineConfirm";
import { SegmentedControl } from "../../components/SegmentedControl";
import { loadWavFile as loadAudio } from "../../home/audioLoader";
import { useShellEvent } from "../../lib/useShellEvent";
import { AudioRowPlayer } from "../../voices/AudioRowPlayer";
import { ClipTimeline } from "./ClipTimeline";
import { WaveformPlayer } from "../../voices/WaveformPlayer";
import { useRefreshOnFocus } from "../../voices/useRefreshOnFocus";
import { messageOf, value } from "../speechWorkspace";
import {
  clockText,
  dayGroups,
  durationText,
  elapsedText,
  isActiveJob,
  jobPercent,
  keptSelection,
  linesLabel,
  rateLabel,
  saveRates,
  sortItems,
  sortJobs,
  SPEEDS,
  swipeStep,
  type Translate,
} from "./generatedAudio";
import "../listen.css";

const EFFECTS: { value: StoryAudioEffectPreset; key: string; label: string }[] = [
  { value: "clean", key: "clean", label: "Clean" },
  { value: "voice_polish", key: "voicePolish", label: "Voice Polish" },
  { value: "radio", key: "radio", label: "Radio" },
  { value: "warm_room", key: "warmRoom", label: "Warm Room" },
];

function useLibrary() {
  const { t } = useTranslation();
  const [items, setItems] = useState<StoryAudioItem[]>([]);
  const [jobs, setJobs] = useState<StoryRenderJobSummary[]>([]);
  const [loading, setLoading] = useState(true);
  const loadItems = useCallback(async () => {
    try {
      setItems((await value(commands.listStoryAudio())).filter((item) => item.kind !== "sound"));
    } catch {
      toast.error(t("storyAudio.loadFailed", { defaultValue: "Could not load generated story audio." }));
    } finally {
      setLoading(false);
    }
  }, [t]);
  const loadJobs = useCallback(async () => {
    try {
      setJobs(await value(commands.listStoryRenderJobs()));
    } catch {
      toast.error(t("storyAudio.queueFailed", { defaultValue: "Could not load story render queue." }));
    }
  }, [t]);
  useEffect(() => {
    void loadItems();
    void loadJobs();
  }, [loadItems, loadJobs]);
  useShellEvent("story-audio-updated", () => void loadItems());
  useShellEvent<StoryRenderJobSummary[]>(
    "story-render-queue-updated",
    ({ payload }) => Array.isArray(payload) && setJobs(payload),
  );
  useRefreshOnFocus(() => void loadItems());
  return {
    items: useMemo(() => sortItems(items), [items]),
    setItems,
    jobs: useMemo(() => sortJobs(jobs), [jobs]),
    setJobs,
    loadJobs,
    loading,
  };
}

function useNow(active: boolean) {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

function JobCard({ job, now, onCancel }: { job: StoryRenderJobSummary; now: number; onCancel: () => void }) {
  const { t, i18n } = useTranslation();
  const percent = jobPercent(job);
  const known = job.total_lines > 0;
  const statusText =
    job.status === "queued"
      ? (job.queue_position ?? 0) > 1
        ? t("storyAudio.queuedAt", { defaultValue: "Queued at position {{position}}", position: job.queue_position })
        : t("storyAudio.queued", { defaultValue: "Queued" })
      : job.status === "assembling"
        ? t("storyAudio.assembling", { defaultValue: "Assembling final audio" })
        : job.status === "failed"
          ? t("storyAudio.failed", { defaultValue: "Generation failed" })
          : job.status === "cancelled"
            ? t("storyAudio.cancelled", { defaultValue: "Cancelled" })
            : known
              ? t("storyAudio.generatingLine", {
                  defaultValue: "Generating line {{current}} of {{total}}",
                  current: job.current_line,
                  total: job.total_lines,
                })
              : t("storyAudio.generating", { defaultValue: "Generating" });
  const since = job.started_at_ms ?? job.queued_at_ms;
  const parts = [
    statusText,
    clockText(job.created_at_ms, i18n.language),
    known
      ? t("storyAudio.lineProgress", {
          defaultValue: "{{current}}/{{total}} lines",
          current: job.current_line,
          total: job.total_lines,
        })
      : t("storyAudio.preparing", { defaultValue: "Preparing" }),
    since ? elapsedText(now - since) : null,
    job.speaker,
    job.queue_position
      ? t("storyAudio.queueNumber", { defaultValue: "Queue #{{position}}", position: job.queue_position })
      : null,
  ].filter(Boolean);
  return (
    <li className="listen-card story-job" data-job={job.render_id} data-status={job.status}>
      <header className="listen-toolbar">
        <strong>{job.title || t("storyAudio.untitled", { defaultValue: "Untitled Story" })}</strong>
        <span className="listen-note">{`${percent}%`}</span>
        {isActiveJob(job) && (
          <span className="listen-toolbar__end">
            <ActionButton variant="secondary" size="sm" onClick={onCancel}>
              {t("storyAudio.cancelRender", { defaultValue: "Cancel story render" })}
            </ActionButton>
          </span>
        )}
      </header>
      <span
        className={`story-job__bar story-job__bar--${job.status}`}
        role="progressbar"
        aria-valuenow={percent}
        aria-valuemin={0}
        aria-valuemax={100}
      >
        <span style={{ width: `${percent}%` }} />
      </span>
      <p className="listen-note">{parts.join(" · ")}</p>
      {job.error && <p className="story-job__error">{job.error}</p>}
    </li>
  );
}

interface RowProps {
  item: StoryAudioItem;
  selected: boolean;
  t: Translate;
  language: string;
  onOpen: () => void;
  onStar: () => void;
  onReveal: () => void;
  onDelete: () => void;
}

function LibraryRow({ item, selected, t, language, onOpen, onStar, onReveal, onDelete }: RowProps) {
  const [confirming, setConfirming] = useState(false);
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(timer);
  }, [copied]);
  const effect =
    item.audio_effect && item.audio_effect !== "clean" ? EFFECTS.find((e) => e.value === item.audio_effect) : undefined;
  const meta = [
    clockText(item.created_at_ms, language),
    linesLabel(item, t),
    durationText(item.duration_ms),
    item.cast_count > 0
      ? item.cast_count === 1
        ? t("storyAudio.castOne", { defaultValue: "{{count}} cast member", count: 1 })
        : t("storyAudio.castMany", { defaultValue: "{{count}} cast", count: item.cast_count })
      : null,
    item.generation_time_ms > 0
      ? `${t("storyAudio.generatedIn", { defaultValue: "generated in" })} ${elapsedText(item.generation_time_ms)}`
      : null,
    item.sample_rate_hz > 0 ? rateLabel(item.sample_rate_hz) : null,
    effect ? t(`storyAudio.effects.${effect.key}`, { defaultValue: effect.label }) : null,
    item.script_text.trim()
      ? t("storyAudio.scriptSaved", { defaultValue: "Script saved" })
      : t("storyAudio.audioOnly", { defaultValue: "Audio only" }),
    item.expression_tags_used ? t("storyAudio.expressionTags", { defaultValue: "expression tags" }) : null,
    item.inline_prompt_used ? t("storyAudio.inlinePrompt", { defaultValue: "inline prompt" }) : null,
  ].filter(Boolean);
  const noScript = !item.script_text.trim();
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(item.script_text);
      setCopied(true);
    } catch {
      toast.error(t("storyAudio.copyFailed", { defaultValue: "Could not copy story script." }));
    }
  };
  return (
    <li
      className="story-row"
      data-item={item.id}
      title={t("storyAudio.openInPlayer", { defaultValue: "Open in player" })}
      onClick={(event) => !(event.target as HTMLElement).closest("button, input, .audio-row") && onOpen()}
    >
      <AudioRowPlayer
        title={item.title || t("storyAudio.untitled", { defaultValue: "Untitled Story" })}
        meta={meta.join(" · ")}
        initialDuration={item.duration_ms / 1000}
        starred={item.starred}
        selected={selected}
        onLoadRequest={() => loadAudio(item.output_path)}
      />
      <span className="listen-toolbar">
        <ActionButton
          variant="secondary"
          size="sm"
          disabled={noScript}
          title={
            noScript
              ? t("storyAudio.noScript", { defaultValue: "No script was saved with this audio file." })
              : undefined
          }
          onClick={() => void copy()}
        >
          {copied ? "✓" : t("storyAudio.copyScript", { defaultValue: "Copy script" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={onReveal}>
          {t("storyAudio.reveal", { defaultValue: "Show audio file in folder" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={onStar}>
          {item.starred
            ? t("storyAudio.unstar", { defaultValue: "Unstar story audio" })
            : t("storyAudio.star", { defaultValue: "Star story audio" })}
        </ActionButton>
        {confirming ? (
          <InlineConfirm
            className="my-voices__confirm"
            keepLabel={t("storyAudio.cancelDelete", { defaultValue: "Cancel delete" })}
            confirmLabel={t("storyAudio.delete", { defaultValue: "Delete story audio" })}
            onKeep={() => setConfirming(false)}
            onConfirm={onDelete}
          />
        ) : (
          <ActionButton variant="secondary" size="sm" onClick={() => setConfirming(true)}>
            {t("storyAudio.delete", { defaultValue: "Delete story audio" })}
          </ActionButton>
        )}
      </span>
    </li>
  );
}

function Player({
  item,
  items,
  onSelect,
  onSaved,
  onRename,
  onReveal,
}: {
  item: StoryAudioItem;
  items: StoryAudioItem[];
  onSelect: (id: string) => void;
  onSaved: (item: StoryAudioItem) => void;
  onRename: (title: string) => Promise<boolean>;
  onReveal: () => void;
}) {
  const { t } = useTranslation();
  const audio = useRef<HTMLAudioElement>(null);
  const [url, setUrl] = useState<string | null>(null);
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState<number | null>(item.duration_ms / 1000);
  const [speed, setSpeed] = useState(1);
  const [rate, setRate] = useState(item.sample_rate_hz || 24000);
  const [effect, setEffect] = useState<StoryAudioEffectPreset>(item.audio_effect || "clean");
  const [editing, setEditing] = useState<string | null>(null);
  const swipe = useRef<{ x: number; y: number } | null>(null);
  const index = items.findIndex((i) => i.id === item.id);

  useEffect(() => {
    setPosition(0);
    setDuration(item.duration_ms / 1000);
    setPlaying(false);
    setSpeed(1);
    setRate(item.sample_rate_hz || 24000);
    setEffect(item.audio_effect || "clean");
    setUrl((previous) => {
      if (previous) URL.revokeObjectURL(previous);
      return null;
    });
  }, [item.id, item.duration_ms, item.sample_rate_hz, item.audio_effect]);

  const toggle = async () => {
    const element = audio.current;
    if (!element) return;
    if (playing) {
      element.pause();
      return setPlaying(false);
    }
    let source = url;
    if (!source) {
      try {
        source = await loadAudio(item.output_path);
        setUrl(source);
        element.src = source;
      } catch {
        return void toast.error(t("storyAudio.audioLoadFailed", { defaultValue: "Could not load story audio." }));
      }
    }
    element.playbackRate = speed;
    try {
      await element.play();
      setPlaying(true);
    } catch {
      toast.error(t("storyAudio.playFailed", { defaultValue: "Could not play generated audio." }));
    }
  };

  const saveCopy = async () => {
    try {
      const saved = await value(
        commands.createProcessedStoryAudio({
          id: item.id,
          playback_rate: speed,
          sample_rate_hz: rate,
          audio_effect: effect,
        }),
      );
      onSaved(saved);
      toast.success(t("storyAudio.processedSaved", { defaultValue: "Processed audio saved." }));
    } catch (error) {
      toast.error(
        messageOf(error, t("storyAudio.processedFailed", { defaultValue: "Could not save processed audio." })),
      );
    }
  };
  const finishRename = async () => {
    if (editing === null) return;
    const title = editing.trim();
    if (!title || title === item.title) return setEditing(null);
    if (await onRename(title)) setEditing(null);
  };
  const onPointerDown = (event: PointerEvent) => void (swipe.current = { x: event.clientX, y: event.clientY });
  const onPointerUp = (event: PointerEvent) => {
    const start = swipe.current;
    swipe.current = null;
    if (!start) return;
    const step = swipeStep(event.clientX - start.x, event.clientY - start.y);
    const next = items[index + step];
    if (step !== 0 && next) onSelect(next.id);
  };

  return (
    <section className="listen-card story-player" onPointerDown={onPointerDown} onPointerUp={onPointerUp}>
      <audio
        ref={audio}
        onTimeUpdate={(event) => setPosition(event.currentTarget.currentTime)}
        onLoadedMetadata={(event) =>
          Number.isFinite(event.currentTarget.duration) && setDuration(event.currentTarget.duration)
        }
        onEnded={() => setPlaying(false)}
      />
      {editing === null ? (
        <button
          type="button"
          className="story-player__title"
          title={t("storyAudio.rename", { defaultValue: "Rename story audio" })}
          aria-label={t("storyAudio.renameLabel", { defaultValue: "Rename story audio: {{title}}", title: item.title })}
          onClick={() => setEditing(item.title)}
        >
          {item.title || t("storyAudio.untitled", { defaultValue: "Untitled Story" })}
        </button>
      ) : (
        <input
          autoFocus
          aria-label={t("storyAudio.titleField", { defaultValue: "Story audio title" })}
          value={editing}
          onChange={(event) => setEditing(event.target.value)}
          onBlur={() => void finishRename()}
          onKeyDown={(event) => {
            if (event.key === "Enter") void finishRename();
            if (event.key === "Escape") setEditing(null);
          }}
        />
      )}
      <WaveformPlayer
        playing={playing}
        position={position}
        duration={duration}
        onToggle={() => void toggle()}
        onSeek={(seconds) => {
          if (audio.current) audio.current.currentTime = seconds;
          setPosition(seconds);
        }}
        playLabel={t("storyAudio.play", { defaultValue: "Play" })}
        pauseLabel={t("storyAudio.pause", { defaultValue: "Pause" })}
        scrubLabel={t("storyAudio.timelineAriaLabel", { defaultValue: "Audio timeline" })}
      />
      <div className="listen-toolbar">
        <label className="listen-field">
          {t("storyAudio.speed", { defaultValue: "Speed" })}
          <select
            value={speed}
            onChange={(event) => {
              setSpeed(Number(event.target.value));
              if (audio.current) audio.current.playbackRate = Number(event.target.value);
            }}
          >
            {SPEEDS.map((s) => (
              <option key={s} value={s}>{`${s}x`}</option>
            ))}
          </select>
        </label>
        <label className="listen-field">
          {t("storyAudio.effect", { defaultValue: "Effect" })}
          <select value={effect} onChange={(event) => setEffect(event.target.value as StoryAudioEffectPreset)}>
            {EFFECTS.map((e) => (
              <option key={e.value} value={e.value}>
                {t(`storyAudio.effects.${e.key}`, { defaultValue: e.label })}
              </option>
            ))}
          </select>
        </label>
        <label className="listen-field">
          {t("storyAudio.saveAs", { defaultValue: "Save as" })}
          <select value={rate} onChange={(event) => setRate(Number(event.target.value))}>
            {saveRates(item.sample_rate_hz).map((hz) => (
              <option key={hz} value={hz}>
                {rateLabel(hz)}
              </option>
            ))}
          </select>
        </label>
        <ActionButton size="sm" onClick={() => void saveCopy()}>
          {t("storyAudio.saveProcessed", { defaultValue: "Save processed copy" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" disabled={index <= 0} onClick={() => onSelect(items[index - 1].id)}>
          {t("storyAudio.previous", { defaultValue: "Previous generated audio" })}
        </ActionButton>
        <ActionButton
          variant="secondary"
          size="sm"
          disabled={index >= items.length - 1}
          onClick={() => onSelect(items[index + 1].id)}
        >
          {t("storyAudio.next", { defaultValue: "Next generated audio" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={onReveal}>
          {t("storyAudio.reveal", { defaultValue: "Show audio file in folder" })}
        </ActionButton>
      </div>
      {item.clips_path && (
        <ClipTimeline
          path={item.clips_path}
          itemMs={item.duration_ms}
          audioMs={(duration ?? 0) * 1000}
          positionMs={position * 1000}
          onSeek={(ms) => {
            if (audio.current) audio.current.currentTime = ms / 1000;
            setPosition(ms / 1000);
          }}
        />
      )}
      {item.script_text.trim() ? (
        <pre className="story-player__script">{item.script_text}</pre>
      ) : (
        <p className="listen-note">
          {t("storyAudio.noScript", { defaultValue: "No script was saved with this audio file." })}
        </p>
      )}
    </section>
  );
}

export function StoryAudioHistoryAppSection() {
  const { t, i18n } = useTranslation();
  const { items, setItems, jobs, setJobs, loadJobs, loading } = useLibrary();
  const [view, setView] = useState<"timeline" | "player">("timeline");
  const [selected, setSelected] = useState<string | null>(null);
  const now = useNow(jobs.some(isActiveJob));
  const current = keptSelection(items, selected);
  const item = items.find((i) => i.id === current) ?? null;
  const translate = t as unknown as Translate;

  const replace = (updated: StoryAudioItem) => setItems((list) => list.map((i) => (i.id === updated.id ? updated : i)));
  const act = async (run: () => Promise<void>, failure: string) => {
    try {
      await run();
    } catch {
      toast.error(failure);
    }
  };
  const reveal = (path: string) =>
    act(
      async () => void (await value(commands.revealStoryAudio(path))),
      t("storyAudio.revealFailed", { defaultValue: "Could not reveal story audio." }),
    );
  const star = (id: string) =>
    act(
      async () => replace(await value(commands.toggleStoryAudioStarred(id))),
      t("storyAudio.updateFailed", { defaultValue: "Could not update story audio." }),
    );
  const remove = (id: string) =>
    act(
      async () => {
        await value(commands.deleteStoryAudio(id));
        const rest = items.filter((i) => i.id !== id);
        setItems(rest);
        if (id === current) setSelected(rest[0]?.id ?? null);
        toast.success(t("storyAudio.deleted", { defaultValue: "Story audio deleted." }));
      },
      t("storyAudio.deleteFailed", { defaultValue: "Could not delete story audio." }),
    );
  const cancel = async (job: StoryRenderJobSummary) => {
    setJobs((list) =>
      list.map((j) =>
        j.render_id === job.render_id
          ? { ...j, status: "cancelled", speaker: null, error: null, queue_position: null }
          : j,
      ),
    );
    const result = await commands.cancelStoryRender(job.render_id);
    if (result.status === "ok")
      return void toast.success(t("storyAudio.renderCancelled", { defaultValue: "Story render cancelled." }));
    toast.error(t("storyAudio.cancelFailed", { defaultValue: "Could not cancel story render." }));
    void loadJobs();
  };
  const rename = async (title: string) => {
    if (!item) return false;
    try {
      replace(await value(commands.renameStoryAudio(item.id, title)));
      return true;
    } catch {
      toast.error(t("storyAudio.renameFailed", { defaultValue: "Could not rename story audio." }));
      return false;
    }
  };

  return (
    <div className="listen-section" data-section-body="story-audio-history">
      <div className="listen-toolbar">
        <SegmentedControl
          ariaLabel={t("storyAudio.view", { defaultValue: "Generated audio view" })}
          value={view}
          onChange={(next) => setView(next as "timeline" | "player")}
          items={[
            { value: "timeline", label: t("storyAudio.timeline", { defaultValue: "Timeline" }) },
            { value: "player", label: t("storyAudio.player", { defaultValue: "Player" }) },
          ]}
        />
        {view === "player" && item && (
          <span className="listen-note">
            {t("storyAudio.position", {
              defaultValue: "{{current}} of {{total}}",
              current: items.indexOf(item) + 1,
              total: items.length,
            })}
          </span>
        )}
      </div>
      {view === "timeline" ? (
        loading ? (
          <p className="listen-note">{t("storyAudio.loading", { defaultValue: "Loading story audio..." })}</p>
        ) : items.length === 0 && jobs.length === 0 ? (
          <section className="listen-card" data-testid="generated-audio-empty">
            <h3>{t("storyAudio.emptyTitle", { defaultValue: "No generated audio yet" })}</h3>
            <p className="listen-note">
              {t("storyAudio.emptyDetail", {
                defaultValue: "Generated stories will appear here after the first render.",
              })}
            </p>
          </section>
        ) : (
          <>
            {jobs.length > 0 && (
              <section>
                <h3>{t("storyAudio.rendering", { defaultValue: "Rendering" })}</h3>
                <ul className="story-list">
                  {jobs.map((job) => (
                    <JobCard key={job.render_id} job={job} now={now} onCancel={() => void cancel(job)} />
                  ))}
                </ul>
              </section>
            )}
            {dayGroups(items, i18n.language, Date.now(), translate).map((group, index) => (
              <section key={`${group.label}-${index}`} data-day={group.label}>
                <h3>{group.label}</h3>
                <ul className="story-list">
                  {group.items.map((entry) => (
                    <LibraryRow
                      key={entry.id}
                      item={entry}
                      selected={entry.id === current}
                      t={translate}
                      language={i18n.language}
                      onOpen={() => {
                        setSelected(entry.id);
                        setView("player");
                      }}
                      onStar={() => void star(entry.id)}
                      onReveal={() => void reveal(entry.output_path)}
                      onDelete={() => void remove(entry.id)}
                    />
                  ))}
                </ul>
              </section>
            ))}
          </>
        )
      ) : item ? (
        <Player
          item={item}
          items={items}
          onSelect={setSelected}
          onSaved={(saved) => {
            setItems((list) => [saved, ...list]);
            setSelected(saved.id);
          }}
          onRename={rename}
          onReveal={() => void reveal(item.output_path)}
        />
      ) : (
        <section className="listen-card">
          <h3>{t("storyAudio.noSelection", { defaultValue: "No generated audio selected" })}</h3>
          <p className="listen-note">
            {t("storyAudio.noSelectionDetail", { defaultValue: "Render audio in Studio or switch back to Timeline." })}
          </p>
        </section>
      )}
    </div>
  );
}
