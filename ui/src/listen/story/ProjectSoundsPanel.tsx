// The Sound tool of Story Studio: sounds generated one at a time from a queue kept in the page
// with the local creative-audio models, and the project's sounds to preview, rename and delete.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands } from "../../bindings/commands";
import type { CreativeAudioModelDescriptor, StoryAudioItem, StorySoundMode } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { InlineConfirm } from "../../components/InlineConfirm";
import { SegmentedControl } from "../../components/SegmentedControl";
import { openModelHubAt } from "../../utils/modelHub";
import { useRefreshOnFocus } from "../../voices/useRefreshOnFocus";
import { useShellEvent } from "../../lib/useShellEvent";
import { messageOf, value } from "../speechWorkspace";
import { newId } from "./storyDraft";

export const SOUND_KINDS: {
  mode: StorySoundMode;
  label: string;
  title: string;
  prompt: string;
  seconds: number;
  min: number;
  max: number;
}[] = [
  {
    mode: "sfx",
    label: "SFX",
    title: "Car horn outside",
    prompt: "single car horn outside a rain-soaked city street, short realistic sound effect",
    seconds: 5,
    min: 1,
    max: 15,
  },
  {
    mode: "ambience",
    label: "Ambience",
    title: "Wet neon street",
    prompt: "quiet rainy city ambience at night, distant traffic, soft electrical hum, cinematic but subtle",
    seconds: 20,
    min: 5,
    max: 60,
  },
  {
    mode: "music",
    label: "Music",
    title: "Tense underscore",
    prompt: "low cinematic tension bed, minimal synth pulse, no vocals, suspenseful story underscore",
    seconds: 30,
    min: 5,
    max: 60,
  },
  {
    mode: "song",
    label: "Song",
    title: "Opening theme",
    prompt:
      "full cinematic pop song for an audio story intro, clear verse and chorus structure, uplifting but restrained, vocals optional",
    seconds: 90,
    min: 10,
    max: 600,
  },
  {
    mode: "composition",
    label: "Composition",
    title: "Piano motif",
    prompt: "expressive piano sketch in A minor, sparse left hand, clear four-bar motif with room for narration",
    seconds: 45,
    min: 10,
    max: 600,
  },
];
export const PREVIEW_EVENT = "wim-dax:project-sound-preview-started";
const kindOf = (mode: string | null | undefined) => SOUND_KINDS.find((k) => k.mode === mode) ?? SOUND_KINDS[0];

/** Seconds as the form keeps them: a non-number is the minimum, the rest rounded and clamped. */
export function clampSeconds(input: string | number, mode: StorySoundMode): number {
  const kind = kindOf(mode);
  const number = typeof input === "number" ? input : Number(input);
  if (!Number.isFinite(number) || (typeof input === "string" && input.trim() === "")) return kind.min;
  return Math.min(kind.max, Math.max(kind.min, Math.round(number)));
}

export function soundDuration(ms: number): string {
  const seconds = Math.round(ms / 1000);
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

type Model = CreativeAudioModelDescriptor & { modes?: StorySoundMode[] };

/** The model that generates: the preferred runnable one, else the active one, else the first runnable. */
export function usableModel(models: Model[]): Model | null {
  const runnable = models.filter((m) => m.runnable);
  const preferred = models.find((m) => m.active)?.id ?? runnable[0]?.id;
  return runnable.find((m) => m.id === preferred) ?? models.find((m) => m.active) ?? runnable[0] ?? null;
}

export interface SoundJob {
  renderId: string;
  title: string;
  prompt: string;
  mode: StorySoundMode;
  durationSeconds: number;
  modelId: string;
  modelLabel: string;
  status: "queued" | "generating" | "failed" | "cancelled";
  error: string | null;
}

const JOB_PERCENT = { queued: 8, generating: 55, cancelled: 8, failed: 12 } as const;

function SoundRow({ sound, onChanged }: { sound: StoryAudioItem; onChanged: () => void }) {
  const { t } = useTranslation();
  const [playing, setPlaying] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const stopped = useRef(false);
  useEffect(() => {
    const other = (event: Event) => (event as CustomEvent<string>).detail !== sound.id && setPlaying(false);
    window.addEventListener(PREVIEW_EVENT, other);
    return () => window.removeEventListener(PREVIEW_EVENT, other);
  }, [sound.id]);
  const play = async () => {
    if (playing) {
      stopped.current = true;
      const result = await commands.stopStoryAudio();
      if (result.status === "error") console.error("Failed to stop sound preview:", result.error);
      setPlaying(false);
      return;
    }
    window.dispatchEvent(new CustomEvent(PREVIEW_EVENT, { detail: sound.id }));
    stopped.current = false;
    setPlaying(true);
    const result = await commands.playStoryAudio(sound.output_path);
    setPlaying(false);
    if (result.status === "error" && !stopped.current)
      toast.error(t("soundDesign.previewFailed", { defaultValue: "Could not preview sound." }));
  };
  const save = async () => {
    const title = (renaming ?? "").trim();
    if (!title || title === sound.title) return setRenaming(null);
    const result = await commands.renameStoryAudio(sound.id, title);
    if (result.status === "error")
      return void toast.error(t("soundDesign.renameFailed", { defaultValue: "Could not rename sound." }));
    setRenaming(null);
    onChanged();
  };
  const remove = async () => {
    const result = await commands.deleteStoryAudio(sound.id);
    if (result.status === "error")
      return void toast.error(t("soundDesign.deleteFailed", { defaultValue: "Could not delete sound." }));
    onChanged();
    toast.success(t("soundDesign.deleted", { defaultValue: "Sound deleted." }));
  };
  const kind = kindOf(sound.sound_mode);
  return (
    <li className="my-voices__card" data-sound={sound.id}>
      <ActionButton
        variant="secondary"
        size="sm"
        aria-label={
          playing ? t("soundDesign.stop", { defaultValue: "Stop" }) : t("soundDesign.play", { defaultValue: "Play" })
        }
        onClick={() => void play()}
      >
        {playing ? "■" : "▶"}
      </ActionButton>
      <span className="my-voices__body">
        {renaming === null ? (
          <span className="my-voices__label">{sound.title}</span>
        ) : (
          <span className="listen-toolbar">
            <input
              autoFocus
              aria-label={t("soundDesign.rename", { defaultValue: "Rename sound" })}
              value={renaming}
              onChange={(event) => setRenaming(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter") void save();
                if (event.key === "Escape") setRenaming(null);
              }}
            />
            <ActionButton size="sm" onClick={() => void save()}>
              {t("common.save", { defaultValue: "Save" })}
            </ActionButton>
            <ActionButton variant="secondary" size="sm" onClick={() => setRenaming(null)}>
              {t("common.cancel", { defaultValue: "Cancel" })}
            </ActionButton>
          </span>
        )}
        <span className="my-voices__subline">{`${t(`soundDesign.kinds.${kind.mode}`, { defaultValue: kind.label })} · ${soundDuration(sound.duration_ms)}`}</span>
      </span>
      {renaming === null && (
        <ActionButton variant="secondary" size="sm" onClick={() => setRenaming(sound.title)}>
          {t("soundDesign.rename", { defaultValue: "Rename sound" })}
        </ActionButton>
      )}
      {confirming ? (
        <InlineConfirm
          className="my-voices__confirm"
          keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
          confirmLabel={t("soundDesign.deleteConfirm", {
            defaultValue: 'Delete "{{title}}" from this project?',
            title: sound.title,
          })}
          onKeep={() => setConfirming(false)}
          onConfirm={() => void remove()}
        />
      ) : (
        <ActionButton variant="secondary" size="sm" onClick={() => setConfirming(true)}>
          {t("soundDesign.delete", { defaultValue: "Delete sound" })}
        </ActionButton>
      )}
    </li>
  );
}

function useCatalogue() {
  const { t } = useTranslation();
  const [models, setModels] = useState<Model[]>([]);
  const [loading, setLoading] = useState(true);
  const load = useCallback(
    async (quiet: boolean) => {
      try {
        setModels((await value(commands.getCreativeAudioModelCatalog())).models as Model[]);
      } catch (error) {
        if (quiet) console.error("Failed to load creative audio catalog:", error);
        else toast.error(t("soundDesign.catalogFailed", { defaultValue: "Could not check creative audio models." }));
      } finally {
        setLoading(false);
      }
    },
    [t],
  );
  useEffect(() => void load(false), [load]);
  useShellEvent("creative-audio-selection-changed", () => void load(true));
  useRefreshOnFocus(() => void load(true), 5000);
  return { models, loading };
}

export function ProjectSoundsPanel({
  projectId,
  sounds,
  onSoundsChanged,
}: {
  projectId: string;
  sounds: StoryAudioItem[];
  onSoundsChanged: () => void;
}) {
  const { t } = useTranslation();
  const { models, loading } = useCatalogue();
  const [mode, setMode] = useState<StorySoundMode>("sfx");
  const [form, setForm] = useState({
    title: SOUND_KINDS[0].title,
    prompt: SOUND_KINDS[0].prompt,
    seconds: SOUND_KINDS[0].seconds,
  });
  const [jobs, setJobs] = useState<SoundJob[]>([]);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => () => void (mounted.current = false), []);

  const model = usableModel(models);
  const kinds = model?.modes?.length ? SOUND_KINDS.filter((k) => model.modes!.includes(k.mode)) : SOUND_KINDS;
  const choose = useCallback((next: StorySoundMode) => {
    const kind = kindOf(next);
    setMode(next);
    setForm({ title: kind.title, prompt: kind.prompt, seconds: kind.seconds });
  }, []);
  useEffect(() => {
    if (!kinds.some((k) => k.mode === mode)) choose(kinds[0]?.mode ?? "sfx");
  }, [kinds, mode, choose]);
  const canGenerate = !!model?.runnable && (!model.modes?.length || model.modes.includes(mode));

  // One generation at a time; the next queued job starts when the last one ends.
  useEffect(() => {
    if (running.current || jobs.some((j) => j.status === "generating")) return;
    const job = jobs.find((j) => j.status === "queued");
    if (!job) return;
    running.current = true;
    setJobs((list) => list.map((j) => (j.renderId === job.renderId ? { ...j, status: "generating" } : j)));
    void commands
      .generateStorySound({
        render_id: job.renderId,
        project_id: projectId,
        title: job.title,
        prompt: job.prompt,
        model_id: job.modelId,
        mode: job.mode,
        duration_seconds: job.durationSeconds,
        seed: null,
      })
      .then((result) => {
        if (!mounted.current) return;
        if (result.status === "ok") {
          setJobs((list) => list.filter((j) => j.renderId !== job.renderId));
          onSoundsChanged();
          toast.success(t("soundDesign.saved", { defaultValue: "Sound saved to this project." }));
          return;
        }
        const text = messageOf(result.error, t("soundDesign.failed", { defaultValue: "Could not generate sound." }));
        const cancelled = /cancelled/i.test(text);
        setJobs((list) =>
          list.map((j) =>
            j.renderId === job.renderId
              ? { ...j, status: cancelled ? "cancelled" : "failed", error: cancelled ? null : text }
              : j,
          ),
        );
        if (!cancelled) toast.error(text);
      })
      .finally(() => {
        running.current = false;
        if (mounted.current) setJobs((list) => [...list]);
      });
  }, [jobs, projectId, onSoundsChanged, t]);

  const queue = () => {
    if (!model || !canGenerate || !form.prompt.trim()) return;
    setJobs((list) => [
      ...list,
      {
        renderId: newId(),
        title: form.title.trim(),
        prompt: form.prompt.trim(),
        mode,
        durationSeconds: clampSeconds(form.seconds, mode),
        modelId: model.id,
        modelLabel: model.label,
        status: "queued",
        error: null,
      },
    ]);
    toast.success(t("soundDesign.queued", { defaultValue: "Project sound queued." }));
  };
  const cancel = (job: SoundJob) => {
    if (job.status === "queued") return setJobs((list) => list.filter((j) => j.renderId !== job.renderId));
    setJobs((list) => list.map((j) => (j.renderId === job.renderId ? { ...j, status: "cancelled" } : j)));
    void commands
      .cancelStorySoundGeneration(job.renderId)
      .then((result) => result.status === "error" && console.error("Failed to cancel sound generation:", result.error));
  };

  const kind = kindOf(mode);
  const queuedIds = jobs.filter((j) => j.status === "queued").map((j) => j.renderId);
  const statusOf = (job: SoundJob) => {
    if (job.status === "queued") {
      const position = queuedIds.indexOf(job.renderId) + 1;
      return position > 1
        ? t("soundDesign.queuedAt", { defaultValue: "Queued at position {{position}}", position })
        : t("soundDesign.queuedPlain", { defaultValue: "Queued" });
    }
    return {
      generating: t("soundDesign.generating", { defaultValue: "Generating" }),
      failed: t("soundDesign.failedStatus", { defaultValue: "Failed" }),
      cancelled: t("soundDesign.cancelled", { defaultValue: "Cancelled" }),
    }[job.status];
  };
  const promptLabel =
    mode === "song"
      ? t("soundDesign.promptSong", { defaultValue: "Prompt / lyrics" })
      : mode === "composition"
        ? t("soundDesign.promptComposition", { defaultValue: "Prompt / structure" })
        : t("soundDesign.prompt", { defaultValue: "Prompt" });
  const hint =
    model ??
    models.find((m) => m.downloadable && (m.modes ?? []).includes(mode)) ??
    models.find((m) => m.downloadable) ??
    models[0] ??
    null;

  return (
    <section
      className="listen-card"
      aria-label={t("soundDesign.title", { defaultValue: "Sound Design" })}
      data-testid="project-sounds"
    >
      <header>
        <h3>{t("soundDesign.title", { defaultValue: "Sound Design" })}</h3>
        <p className="listen-note">
          {t("soundDesign.lead", {
            defaultValue: "Generate local sound effects, ambience, and music beds for scripts and stories.",
          })}
        </p>
      </header>
      <div className="listen-toolbar">
        <SegmentedControl
          ariaLabel={t("soundDesign.kind", { defaultValue: "Sound type" })}
          value={mode}
          onChange={(next) => choose(next as StorySoundMode)}
          items={SOUND_KINDS.map((k) => {
            const supported = kinds.some((c) => c.mode === k.mode);
            return {
              value: k.mode,
              label: t(`soundDesign.kinds.${k.mode}`, { defaultValue: k.label }),
              disabled: !supported,
              title: supported
                ? undefined
                : t("soundDesign.unsupported", {
                    defaultValue: "{{model}} does not support this sound type.",
                    model: model?.label ?? "",
                  }),
            };
          })}
        />
        {(loading || !canGenerate) && (
          <span className="story-chip">
            {loading
              ? t("soundDesign.loadingModels", { defaultValue: "Loading models" })
              : hint?.status_label || t("soundDesign.modelNeeded", { defaultValue: "Model needed" })}
          </span>
        )}
        {model && (
          <span className="listen-toolbar__end">
            <ActionButton
              variant="secondary"
              size="sm"
              title={`${model.provider} - ${model.label}`}
              aria-label={t("soundDesign.selectedModel", {
                defaultValue: "Selected creative audio model: {{model}}",
                model: model.label,
              })}
              onClick={() => void openModelHubAt("creative_audio", "creative_audio")}
            >
              {model.label}
            </ActionButton>
          </span>
        )}
      </div>
      {!loading && !canGenerate && (
        <div className="listen-status">
          <strong>
            {hint?.downloadable
              ? t("soundDesign.downloadTitle", { defaultValue: "Download a creative audio model" })
              : t("soundDesign.requiredTitle", { defaultValue: "Download required" })}
          </strong>
          <p className="listen-note">
            {hint?.downloadable
              ? t("soundDesign.downloadDetail", {
                  defaultValue:
                    "Creative audio models are managed in Model Hub so large downloads have a central progress and cleanup flow.",
                })
              : t("soundDesign.requiredDetail", {
                  defaultValue:
                    "Open Model Hub to install the app-managed runtime and model files before generating audio.",
                })}
          </p>
          <ActionButton size="sm" onClick={() => void openModelHubAt("creative_audio", "creative_audio")}>
            {t("soundDesign.openModels", { defaultValue: "Open Creative Audio Models" })}
          </ActionButton>
        </div>
      )}
      <label className="listen-field">
        {t("soundDesign.soundTitle", { defaultValue: "Sound title" })}
        <input value={form.title} onChange={(event) => setForm((f) => ({ ...f, title: event.target.value }))} />
      </label>
      <label className="listen-field">
        {t("soundDesign.seconds", { defaultValue: "Seconds" })}
        <input
          type="number"
          min={kind.min}
          max={kind.max}
          step={1}
          value={form.seconds}
          onChange={(event) => setForm((f) => ({ ...f, seconds: clampSeconds(event.target.value, mode) }))}
        />
      </label>
      <label className="listen-field">
        {promptLabel}
        <textarea
          style={{ minHeight: 108 }}
          value={form.prompt}
          onChange={(event) => setForm((f) => ({ ...f, prompt: event.target.value }))}
        />
      </label>
      <div className="listen-toolbar">
        <ActionButton disabled={!canGenerate || !form.prompt.trim()} onClick={queue}>
          {t("soundDesign.generate", { defaultValue: "Generate Sound" })}
        </ActionButton>
      </div>
      <h4>
        {t("soundDesign.projectSounds", { defaultValue: "Project sounds" })}{" "}
        <span className="listen-note">{jobs.length + sounds.length}</span>
      </h4>
      <p className="listen-note">
        {t("soundDesign.projectLead", {
          defaultValue: "Generated sounds stay here so the script can reference them as cues.",
        })}
      </p>
      {jobs.length + sounds.length === 0 ? (
        <p className="listen-note">
          {t("soundDesign.empty", { defaultValue: "Generate a sound to add it to this project's sound list." })}
        </p>
      ) : (
        <ul className="story-list">
          {jobs.map((job) => (
            <li
              key={job.renderId}
              className={`listen-card sound-job sound-job--${job.status}`}
              data-sound-job={job.renderId}
            >
              <span>{`${t(`soundDesign.kinds.${job.mode}`, { defaultValue: kindOf(job.mode).label })} - ${job.title || job.prompt}`}</span>
              <span className="story-job__bar">
                <span style={{ width: `${JOB_PERCENT[job.status]}%` }} />
              </span>
              <span className="listen-note sound-job__status">
                {[statusOf(job), job.modelLabel, job.error].filter(Boolean).join(" · ")}
              </span>
              {job.status === "queued" || job.status === "generating" ? (
                <ActionButton variant="secondary" size="sm" onClick={() => cancel(job)}>
                  {t("common.cancel", { defaultValue: "Cancel" })}
                </ActionButton>
              ) : (
                <ActionButton
                  variant="secondary"
                  size="sm"
                  onClick={() => setJobs((list) => list.filter((j) => j.renderId !== job.renderId))}
                >
                  {t("soundDesign.dismiss", { defaultValue: "Dismiss" })}
                </ActionButton>
              )}
            </li>
          ))}
          {sounds.map((sound) => (
            <SoundRow key={sound.id} sound={sound} onChanged={onSoundsChanged} />
          ))}
        </ul>
      )}
    </section>
  );
}
