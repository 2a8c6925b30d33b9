// Story Studio: a multi-voice script with its cast of saved voices, sound cues and an effect,
// kept as a draft across restarts and queued for rendering by the core.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { commands } from "../../bindings/commands";
import type { StoryAudioItem } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { InlineConfirm } from "../../components/InlineConfirm";
import { SegmentedControl } from "../../components/SegmentedControl";
import { usePressOutside } from "../../components/usePressOutside";
import { StatCardGrid } from "../../components/StatCardGrid";
import { useShellEvent } from "../../lib/useShellEvent";
import { openModelHubAt } from "../../utils/modelHub";
import * as presets from "../../voices/voiceCommands";
import type { Voice, VoicePreset, VoiceRow } from "../../voices/voiceTypes";
import { VoicePicker } from "../../voices/VoicePicker";
import { buildVoiceRows, voiceModelKey } from "../../voices/voiceRows";
import { isVoiceModelReady } from "../../voices/voiceModels";
import { defaultTuning } from "../../voices/voicePresets";
import { messageOf, value, type WorkspaceModel } from "../speechWorkspace";
import { translate } from "../../stores/translate";
import { expressionProfileFor, substituteModel } from "../../voices/expressionProfiles";
import { ProjectSoundsPanel } from "./ProjectSoundsPanel";
import { ScriptEditor, type Caret, type ScriptEditorHandle } from "./ScriptEditor";
import {
  castRowName,
  clampPause,
  DEFAULT_SCRIPT,
  newId,
  readStoryDraft,
  repairCast,
  writeStoryDraft,
  type StoryStudioDraft,
  type StoryTool,
} from "./storyDraft";
import {
  comparedName,
  renderRequest,
  soundCue,
  validateStory,
  voicePresetLabel,
  type AudioEffect,
  type CastMember,
  type ParsedLine,
} from "./storyScript";
import { ExpressionControls } from "./ExpressionControls";
import { placeSoundsPopover } from "./popoverPlacement";
import { usePopoverBox } from "./usePopoverBox";
import "../listen.css";

const SHOWN_ERRORS = 4;
const QUEUED_MS = 1000;

function useStoryDraft() {
  const [draft, setDraftState] = useState<StoryStudioDraft>(readStoryDraft);
  const setDraft = useCallback(
    (change: Partial<StoryStudioDraft> | ((draft: StoryStudioDraft) => Partial<StoryStudioDraft>)) => {
      setDraftState((current) => {
        const next = { ...current, ...(typeof change === "function" ? change(current) : change) };
        writeStoryDraft(next);
        return next;
      });
    },
    [],
  );
  return [draft, setDraft] as const;
}

/** The project's sounds, newest first, reloaded quietly on `story-audio-updated`. */
function useProjectSounds(projectId: string) {
  const { t } = useTranslation();
  const [sounds, setSounds] = useState<StoryAudioItem[]>([]);
  const [loading, setLoading] = useState(true);
  const load = useCallback(
    async (quiet: boolean) => {
      if (!quiet) setLoading(true);
      try {
        const items = await value(commands.listStoryAudio());
        setSounds(
          items
            .filter((item) => item.kind === "sound" && item.project_id === projectId)
            .sort((a, b) => b.created_at_ms - a.created_at_ms),
        );
      } catch {
        toast.error(t("storyStudio.soundsFailed", { defaultValue: "Could not load project sounds." }));
      } finally {
        setLoading(false);
      }
    },
    [projectId, t],
  );
  useEffect(() => void load(false), [load]);
  useShellEvent("story-audio-updated", () => void load(true));
  return { sounds, loading, reload: load };
}

/** The speech models of the platform, for the expression controls; a failure leaves none. */
function usePlatformModels(): WorkspaceModel[] {
  const [models, setModels] = useState<WorkspaceModel[]>([]);
  useEffect(() => {
    value(commands.getModelPlatformOverviewJson()).then(
      (text) =>
        setModels(
          ((JSON.parse(text) as { tts?: { models?: WorkspaceModel[] } }).tts?.models ?? []) as WorkspaceModel[],
        ),
      (error) => console.error("Failed to load Story Studio expression metadata:", error),
    );
  }, []);
  return models;
}

/** The voices of every ready model, each asked for once; a failure counts as no voices. */
function useModelVoiceRows(models: WorkspaceModel[]) {
  const [byModel, setByModel] = useState<Record<string, Voice[]>>({});
  const [pending, setPending] = useState(0);
  const asked = useRef(new Set<string>());
  useEffect(() => {
    for (const model of models.filter(isVoiceModelReady)) {
      const key = voiceModelKey(model);
      if (asked.current.has(key)) continue;
      asked.current.add(key);
      setPending((n) => n + 1);
      presets
        .voicesForSelection(model.provider_id, model.id)
        .then(
          (list) => list as Voice[],
          () => [] as Voice[],
        )
        .then((list) => {
          setByModel((all) => ({ ...all, [key]: list }));
          setPending((n) => n - 1);
        });
    }
  }, [models]);
  const rows = useMemo(() => buildVoiceRows(models.filter(isVoiceModelReady), byModel), [models, byModel]);
  return { rows, loading: pending > 0 };
}

/** The profile and context label of the line under the caret. */
export function caretExpression(
  caret: Caret | null,
  lines: ParsedLine[],
  cast: CastMember[],
  presetList: VoicePreset[],
  models: WorkspaceModel[],
) {
  const line = caret ? lines.find((l) => l.lineNumber === caret.lineNumber) : undefined;
  if (!line)
    return {
      profile: expressionProfileFor(null),
      context: translate("storyStudio.noLineContext", "Move the cursor to a Character: dialogue line"),
      lineNumber: null,
    };
  const row = cast.find((member) => comparedName(member.characterName) === comparedName(line.speaker));
  const preset = presetList.find((p) => p.id === row?.presetId);
  const model = preset
    ? (models.find((m) => m.provider_id === preset.provider_id && m.id === preset.model_id) ?? substituteModel(preset))
    : null;
  const voice = model?.label || preset?.label || translate("storyStudio.unknownVoice", "Unknown voice");
  return {
    profile: expressionProfileFor(model),
    context: `${line.speaker} · ${voice} · line ${line.lineNumber}`,
    lineNumber: line.lineNumber,
  };
}

interface CastToolProps {
  draft: StoryStudioDraft;
  setDraft: ReturnType<typeof useStoryDraft>[1];
  presetList: VoicePreset[];
  models: WorkspaceModel[];
  voiceRows: VoiceRow[];
  voicesLoading: boolean;
  onVoicePreset: (row: VoiceRow) => Promise<string>;
}

function CastTool({ draft, setDraft, presetList, models, voiceRows, voicesLoading, onVoicePreset }: CastToolProps) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState<string | null>(null);
  const change = (id: string, fields: Partial<StoryStudioDraft["cast"][number]>) =>
    setDraft((d) => ({ cast: d.cast.map((row) => (row.id === id ? { ...row, ...fields } : row)) }));
  return (
    <section className="listen-card" aria-label={t("storyStudio.cast", { defaultValue: "Cast" })}>
      <header className="listen-toolbar">
        <h3>{t("storyStudio.cast", { defaultValue: "Cast" })}</h3>
        <span className="listen-note">
          {t("storyStudio.castLead", { defaultValue: "Assign saved Listen voices to script characters." })}
        </span>
        <span className="listen-toolbar__end">
          <ActionButton
            variant="secondary"
            size="sm"
            onClick={() =>
              setDraft((d) => ({
                cast: [
                  ...d.cast,
                  { id: newId(), characterName: castRowName(d.cast.length), presetId: presetList[0]?.id ?? "" },
                ],
              }))
            }
          >
            {t("storyStudio.addCharacter", { defaultValue: "Add Character" })}
          </ActionButton>
        </span>
      </header>
      <table className="story-cast">
        <thead>
          <tr>
            <th>{t("storyStudio.character", { defaultValue: "Character" })}</th>
            <th>{t("storyStudio.voicePreset", { defaultValue: "Voice Preset" })}</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {draft.cast.map((row) => (
            <tr key={row.id} data-cast={row.id}>
              <td>
                <input
                  aria-label={t("storyStudio.character", { defaultValue: "Character" })}
                  placeholder={t("storyStudio.characterPlaceholder", { defaultValue: "Narrator" })}
                  value={row.characterName}
                  onChange={(event) => change(row.id, { characterName: event.target.value })}
                />
              </td>
              <td>
                <VoicePicker
                  value={row.presetId || null}
                  presets={presetList}
                  presetVoices={voiceRows}
                  ttsModels={models}
                  allowDefault={false}
                  isLoading={voicesLoading}
                  loadingLabel={t("storyStudio.loadingVoices", { defaultValue: "Loading voices..." })}
                  defaultLabel={t("storyStudio.chooseVoice", { defaultValue: "Choose voice" })}
                  onSelectDefault={() => {}}
                  onSelectPreset={(presetId) => change(row.id, { presetId })}
                  onCreatePresetFromVoice={async (voice) => {
                    const id = await onVoicePreset(voice);
                    change(row.id, { presetId: id });
                    return id;
                  }}
                />
              </td>
              <td>
                {confirming === row.id ? (
                  <InlineConfirm
                    className="my-voices__confirm"
                    keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
                    confirmLabel={t("storyStudio.removeConfirm", {
                      defaultValue: 'Remove character "{{name}}"?',
                      name: row.characterName,
                    })}
                    onKeep={() => setConfirming(null)}
                    onConfirm={() => setDraft((d) => ({ cast: d.cast.filter((r) => r.id !== row.id) }))}
                  />
                ) : (
                  <ActionButton
                    variant="secondary"
                    size="sm"
                    disabled={draft.cast.length <= 1}
                    onClick={() => setConfirming(row.id)}
                  >
                    {t("storyStudio.removeCharacter", { defaultValue: "Remove character" })}
                  </ActionButton>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <label className="listen-field">
        {t("storyStudio.pause", { defaultValue: "Pause between lines" })}
        <input
          type="number"
          min={0}
          max={10000}
          step={100}
          value={draft.pauseMs}
          onChange={(event) => setDraft({ pauseMs: clampPause(event.target.value) })}
        />
      </label>
    </section>
  );
}

function SoundsPopover({
  sounds,
  loading,
  button,
  onInsert,
  onOpenSound,
  onClose,
}: {
  sounds: StoryAudioItem[];
  loading: boolean;
  button: RefObject<HTMLElement | null>;
  onInsert: (cue: string) => void;
  onOpenSound: () => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const panel = useRef<HTMLDivElement>(null);
  const box = usePopoverBox(true, button, placeSoundsPopover);
  // A press outside the button and the popover, or Escape anywhere, closes it.
  usePressOutside(true, [panel, button], onClose);
  useEffect(() => {
    const escape = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    document.addEventListener("keydown", escape);
    return () => document.removeEventListener("keydown", escape);
  }, [onClose]);
  return (
    <div
      ref={panel}
      className="listen-card story-popover"
      style={box}
      role="dialog"
      aria-label={t("storyStudio.sounds", { defaultValue: "Sounds" })}
    >
      <header className="listen-toolbar">
        <strong>{t("storyStudio.sounds", { defaultValue: "Sounds" })}</strong>
        <span className="listen-toolbar__end">
          <ActionButton variant="secondary" size="sm" onClick={onClose}>
            {t("common.close", { defaultValue: "Close" })}
          </ActionButton>
        </span>
      </header>
      <p className="listen-note">
        {t("storyStudio.soundsLead", { defaultValue: "Insert cues from this project's generated sounds." })}
      </p>
      {loading ? (
        <p>{t("common.loading", { defaultValue: "Loading..." })}</p>
      ) : sounds.length === 0 ? (
        <>
          <p className="listen-note">
            {t("storyStudio.noSounds", {
              defaultValue: "Generate sounds in the Sound tab first, then insert them into your script.",
            })}
          </p>
          <ActionButton variant="secondary" size="sm" onClick={onOpenSound}>
            {t("storyStudio.openSound", { defaultValue: "Open Sound tab" })}
          </ActionButton>
        </>
      ) : (
        <ul className="story-sounds">
          {sounds.map((sound) => (
            <li key={sound.id}>
              <span>{sound.title}</span>
              <ActionButton
                variant="secondary"
                size="sm"
                onClick={() => onInsert(soundCue(sound.id, sound.title, "insert"))}
              >
                {t("storyStudio.insertTimeline", { defaultValue: "Insert in timeline" })}
              </ActionButton>
              <ActionButton
                variant="secondary"
                size="sm"
                onClick={() => onInsert(soundCue(sound.id, sound.title, "overlay"))}
              >
                {t("storyStudio.overlay", { defaultValue: "Overlay under voice" })}
              </ActionButton>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function StoryStudioAppSection() {
  const { t } = useTranslation();
  const [draft, setDraft] = useStoryDraft();
  const [presetList, setPresets] = useState<VoicePreset[] | null>(null);
  const { sounds, loading: soundsLoading, reload: reloadSounds } = useProjectSounds(draft.projectId);
  const [submitting, setSubmitting] = useState(false);
  const [queued, setQueued] = useState(false);
  const [soundsOpen, setSoundsOpen] = useState(false);
  const [caret, setCaret] = useState<Caret | null>(null);
  const models = usePlatformModels();
  const { rows: voiceRows, loading: voicesLoading } = useModelVoiceRows(models);
  // A listed voice chosen for a character becomes a preset once; the same voice reuses it. It
  // is that character's voice only, not the one the rest of the app speaks with.
  const presetForVoice = async (row: VoiceRow): Promise<string> => {
    const existing = (presetList ?? []).find(
      (p) =>
        p.provider_id === row.providerId &&
        p.model_id === row.modelId &&
        (p.voice_id ?? null) === row.voiceId &&
        !p.voice_profile_id,
    );
    if (existing) return existing.id;
    try {
      const created = await presets.createVoicePreset(
        {
          label: voicePresetLabel(row.modelLabel, row.voiceId ? row.voiceLabel : null),
          provider_id: row.providerId,
          model_id: row.modelId,
          voice_id: row.voiceId,
          voice_profile_id: null,
          voice_label_snapshot: row.voiceId ? row.voiceLabel : row.modelLabel,
          locale_snapshot: row.locale,
          tuning: defaultTuning(),
        },
        false,
      );
      setPresets((list) => [...(list ?? []), created]);
      return created.id;
    } catch (error) {
      toast.error(t("storyStudio.voicePresetFailed", { defaultValue: "Could not save that voice preset." }));
      throw error;
    }
  };
  const editor = useRef<ScriptEditorHandle>(null);
  const soundsButton = useRef<HTMLSpanElement>(null);
  const closeSounds = useCallback(() => setSoundsOpen(false), []);
  const quietReload = useCallback(() => void reloadSounds(true), [reloadSounds]);

  const loadPresets = useCallback(async () => {
    try {
      const list = await presets.listVoicePresets();
      setPresets(list);
      setDraft((d) => ({ cast: repairCast(d.cast, list) }));
    } catch {
      setPresets((current) => current ?? []);
      toast.error(t("storyStudio.presetsFailed", { defaultValue: "Could not load saved voice presets." }));
    }
  }, [setDraft, t]);
  useEffect(() => void loadPresets(), [loadPresets]);
  useEffect(() => {
    if (!queued) return;
    const timer = setTimeout(() => setQueued(false), QUEUED_MS);
    return () => clearTimeout(timer);
  }, [queued]);

  const script = draft.scriptText;
  const check = useCallback(
    (text: string) =>
      validateStory({
        script: text,
        cast: draft.cast,
        presetIds: (presetList ?? []).map((p) => p.id),
        soundIds: sounds.map((s) => s.id),
      }),
    [draft.cast, presetList, sounds],
  );
  const { lines, errors } = useMemo(() => check(script), [check, script]);
  // The field hands its text over as a transition, which a click on Generate may overtake: the
  // render takes the text the field reported last.
  const typedScript = useRef(script);
  const expression = useMemo(
    () => caretExpression(caret, lines, draft.cast, presetList ?? [], models),
    [caret, lines, draft.cast, presetList, models],
  );
  const setInstruction = (text: string) => {
    if (!expression.lineNumber) return;
    setDraft((d) => {
      const next = { ...d.lineInstructions };
      if (text.trim()) next[String(expression.lineNumber)] = text;
      else delete next[String(expression.lineNumber)];
      return { lineInstructions: next };
    });
  };
  const speakers = useMemo(
    () => new Set(draft.cast.map((member) => comparedName(member.characterName)).filter(Boolean)),
    [draft.cast],
  );
  const canRender = presetList !== null && presetList.length > 0 && !submitting && errors.length === 0;

  const render = async () => {
    const typed = typedScript.current === script ? { lines, errors } : check(typedScript.current);
    if (!canRender || typed.errors.length > 0) return;
    setSubmitting(true);
    try {
      const result = await value(
        commands.renderStoryAudio(renderRequest({ ...draft, scriptText: typedScript.current }, typed.lines, newId())),
      );
      setQueued(true);
      toast.success(
        result.queue_position > 1
          ? t("storyStudio.queuedAt", {
              defaultValue: "Story audio queued at position {{position}}. Open Generated Audio to track it.",
              position: result.queue_position,
            })
          : t("storyStudio.queued", { defaultValue: "Story audio queued. Open Generated Audio to track it." }),
      );
    } catch (error) {
      const text = messageOf(error, t("storyStudio.renderFailed", { defaultValue: "Story render failed." }));
      if (!/cancelled/i.test(text)) toast.error(text);
    } finally {
      setSubmitting(false);
    }
  };

  const issues =
    errors.length === 1
      ? t("storyStudio.issue", { defaultValue: "{{count}} issue to fix", count: 1 })
      : t("storyStudio.issues", { defaultValue: "{{count}} issues to fix", count: errors.length });
  const rest = errors.length - SHOWN_ERRORS;
  const chip = errors.length > 0 && (
    <span className="story-chip" role="status">
      {issues}
    </span>
  );
  const empty = presetList !== null && presetList.length === 0 && !voicesLoading && voiceRows.length === 0;
  const tool = draft.activeTool;
  const effects: { value: AudioEffect; label: string }[] = [
    { value: "clean", label: t("storyStudio.effects.clean", { defaultValue: "Clean" }) },
    { value: "voice_polish", label: t("storyStudio.effects.voicePolish", { defaultValue: "Voice Polish" }) },
    { value: "radio", label: t("storyStudio.effects.radio", { defaultValue: "Radio" }) },
    { value: "warm_room", label: t("storyStudio.effects.warmRoom", { defaultValue: "Warm Room" }) },
  ];

  return (
    <div className="listen-section story-studio" data-section-body="story-studio">
      <div role="group" aria-label={t("storyStudio.capabilities", { defaultValue: "Studio capabilities" })}>
        <StatCardGrid
          layout="capability"
          columns={4}
          cards={[
            {
              label: t("storyStudio.cards.cast", { defaultValue: "Cast" }),
              value: t("storyStudio.cards.castValue", { defaultValue: "Saved voices" }),
              detail: t("storyStudio.cards.castDetail", {
                defaultValue: "Assign a voice preset to each character before you render.",
              }),
              accentColor: "var(--accent)",
            },
            {
              label: t("storyStudio.cards.script", { defaultValue: "Script" }),
              value: t("storyStudio.cards.scriptValue", { defaultValue: "Dialogue lines" }),
              detail: t("storyStudio.cards.scriptDetail", {
                defaultValue: "Write Character: lines, expression tags, and sound cues.",
              }),
              accentColor: "var(--voice)",
            },
            {
              label: t("storyStudio.cards.sounds", { defaultValue: "Sounds" }),
              value: t("storyStudio.cards.soundsValue", { defaultValue: "Project cues" }),
              detail: t("storyStudio.cards.soundsDetail", {
                defaultValue: "Generate effects in the Sound tab and insert cues into the script.",
              }),
              accentColor: "var(--accent-gold)",
            },
            {
              label: t("storyStudio.cards.render", { defaultValue: "Render" }),
              value: t("storyStudio.cards.renderValue", { defaultValue: "Story audio" }),
              detail: t("storyStudio.cards.renderDetail", {
                defaultValue: "Queue a full read with effects, then review it in Generated Audio.",
              }),
              accentColor: "var(--success)",
            },
          ]}
        />
      </div>
      <div className="listen-toolbar story-toolbar">
        <ActionButton disabled={!canRender} aria-busy={submitting || queued || undefined} onClick={() => void render()}>
          {submitting || queued
            ? t("storyStudio.queuedButton", { defaultValue: "Queued" })
            : t("storyStudio.generate", { defaultValue: "Generate" })}
        </ActionButton>
        <SegmentedControl
          ariaLabel={t("storyStudio.tools", { defaultValue: "Studio tools" })}
          value={tool}
          onChange={(next) => {
            setSoundsOpen(false);
            setDraft({ activeTool: next as StoryTool });
          }}
          items={[
            { value: "script", label: t("storyStudio.script", { defaultValue: "Script" }) },
            { value: "cast", label: t("storyStudio.cast", { defaultValue: "Cast" }) },
            { value: "sound", label: t("storyStudio.sound", { defaultValue: "Sound" }) },
          ]}
        />
        {tool === "script" && (
          <>
            <ExpressionControls
              profile={expression.profile}
              context={expression.context}
              instruction={expression.lineNumber ? (draft.lineInstructions[String(expression.lineNumber)] ?? "") : null}
              onInsert={(text) => editor.current?.insertAtCaret(text)}
              onInstruction={setInstruction}
            />
            <span ref={soundsButton} className="story-sounds-anchor">
              <ActionButton
                variant="secondary"
                size="sm"
                disabled={soundsLoading}
                onClick={() => setSoundsOpen((open) => !open)}
              >
                {t("storyStudio.sounds", { defaultValue: "Sounds" })}
              </ActionButton>
            </span>
            <span
              title={t("storyStudio.effectDetail", {
                defaultValue:
                  "Apply an audio effect to the rendered story. Clean keeps the original voice. Voice Polish smooths artifacts. Radio adds vintage broadcast warmth. Warm Room adds natural reverb.",
              })}
            >
              <SegmentedControl
                ariaLabel={t("storyStudio.effect", { defaultValue: "Story audio effect" })}
                value={draft.audioEffect}
                onChange={(next) => setDraft({ audioEffect: next as AudioEffect })}
                items={effects}
              />
            </span>
            {chip}
          </>
        )}
        {tool === "cast" && <span className="listen-toolbar__end">{chip}</span>}
        {tool === "sound" && (
          <span className="listen-toolbar__end">
            <ActionButton
              variant="secondary"
              size="sm"
              onClick={() => void openModelHubAt("creative_audio", "creative_audio")}
            >
              {t("listen.cloning.models", { defaultValue: "Models" })}
            </ActionButton>
          </span>
        )}
      </div>
      {soundsOpen && tool === "script" && (
        <SoundsPopover
          button={soundsButton}
          sounds={sounds}
          loading={soundsLoading}
          onClose={closeSounds}
          onOpenSound={() => {
            setSoundsOpen(false);
            setDraft({ activeTool: "sound" });
          }}
          onInsert={(cue) => {
            setSoundsOpen(false);
            editor.current?.insertAtCaret(cue);
          }}
        />
      )}
      <div className="story-work">
        {errors.length > 0 && tool !== "sound" && (
          <div className="story-alert" role="alert">
            <strong>{t("storyStudio.fixFirst", { defaultValue: "Fix before rendering" })}</strong>
            <ul>
              {errors.slice(0, SHOWN_ERRORS).map((error) => (
                <li key={error}>{error}</li>
              ))}
            </ul>
            {rest > 0 && (
              <p>
                {rest === 1
                  ? t("storyStudio.moreIssue", { defaultValue: "{{count}} more issue.", count: rest })
                  : t("storyStudio.moreIssues", { defaultValue: "{{count}} more issues.", count: rest })}
              </p>
            )}
          </div>
        )}
        {empty && tool !== "sound" ? (
          <section className="listen-card">
            <h3>{t("storyStudio.emptyTitle", { defaultValue: "Save a voice before building a story" })}</h3>
            <p className="listen-note">
              {t("storyStudio.emptyDetail", {
                defaultValue:
                  "Story Studio uses Listen/My Voices presets as the cast. Create or save at least one voice preset, then come back here to assign characters.",
              })}
            </p>
            <div className="listen-toolbar">
              <ActionButton
                onClick={() =>
                  window.dispatchEvent(
                    new CustomEvent("wim-dax:navigate", { detail: { view: "listen", section: "voice-design" } }),
                  )
                }
              >
                {t("storyStudio.openMyVoices", { defaultValue: "Open My Voices" })}
              </ActionButton>
              <ActionButton variant="secondary" onClick={() => void loadPresets()}>
                {t("listen.voiceDesign.refresh", { defaultValue: "Refresh" })}
              </ActionButton>
            </div>
          </section>
        ) : tool === "script" ? (
          <section className="listen-card">
            <p className="story-script-head">
              <strong>{t("storyStudio.script", { defaultValue: "Script" })}</strong> -{" "}
              {t("storyStudio.scriptLead", {
                defaultValue: "Use one line per spoken part in Character: dialogue format.",
              })}
            </p>
            <ScriptEditor
              ref={editor}
              speakers={speakers}
              label={t("storyStudio.script", { defaultValue: "Script" })}
              value={script}
              placeholder={DEFAULT_SCRIPT}
              invalid={errors.length > 0}
              onChange={(text) => {
                typedScript.current = text;
                setDraft({ scriptText: text });
              }}
              onCaret={setCaret}
            />
          </section>
        ) : tool === "cast" ? (
          <CastTool
            draft={draft}
            setDraft={setDraft}
            presetList={presetList ?? []}
            models={models}
            voiceRows={voiceRows}
            voicesLoading={voicesLoading}
            onVoicePreset={presetForVoice}
          />
        ) : (
          <ProjectSoundsPanel projectId={draft.projectId} sounds={sounds} onSoundsChanged={quietReload} />
        )}
      </div>
    </div>
  );
}
