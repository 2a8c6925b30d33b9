// One dictation as a document: summary, speaker turns or words corrected in place, title, speaker
// analysis and the docked player.
import { useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { openModelHubAt } from "../utils/modelHub";
import { TranscriptPlayer, type EntryUpdate } from "./TranscriptPlayer";
import {
  cleanedSpeakerError,
  renamedSpeakers,
  replaceToken,
  speakerLabel,
  speakerNames,
  speakerStatusLine,
  speakerTurns,
  tokenize,
} from "./transcriptText";

type T = ReturnType<typeof useTranslation>["t"];

export interface TranscriptViewProps {
  entries: HistoryEntry[];
  selectedId: number | null;
  onSelect: (id: number) => void;
  loadAudio: (fileName: string) => Promise<string | null>;
  update: EntryUpdate;
  switcher: ReactNode;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function ensureOk<D>(call: Promise<{ status: "ok"; data: D } | { status: "error"; error: unknown }>): Promise<D> {
  const result = await call;
  if (result.status === "error") throw new Error(String(result.error));
  return result.data;
}

/** A field that commits when it loses focus; Enter commits by leaving it, Escape cancels. */
function InlineField(props: {
  initial: string;
  label: string;
  minChars: number;
  extraChars: number;
  placeholder?: string;
  onCommit: (text: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(props.initial);
  const cancelled = useRef(false);
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") event.currentTarget.blur();
    if (event.key === "Escape") {
      cancelled.current = true;
      props.onCancel();
    }
  };
  return (
    <input
      className="history-transcript-inline"
      aria-label={props.label}
      placeholder={props.placeholder}
      value={text}
      style={{ width: `${Math.max(props.minChars, text.length) + props.extraChars}ch` }}
      ref={(input) => {
        if (input && document.activeElement !== input) {
          input.focus();
          input.select();
        }
      }}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => !cancelled.current && props.onCommit(text)}
    />
  );
}

function Words({ entry, update, t }: { entry: HistoryEntry; update: EntryUpdate; t: T }) {
  const [editing, setEditing] = useState<number | null>(null);
  const tokens = useMemo(() => tokenize(entry.transcription_text ?? ""), [entry.transcription_text]);

  const commit = async (index: number, edited: string) => {
    setEditing(null);
    const original = tokens[index].text;
    const corrected = edited.trim();
    if (corrected === "" || corrected === original) return;
    const before = entry.transcription_text;
    const text = replaceToken(tokens, index, corrected);
    update(entry.id, (shown) => ({ ...shown, transcription_text: text }));
    try {
      await ensureOk(commands.updateHistoryEntryTranscription(entry.id, text));
    } catch (error) {
      update(entry.id, (shown) => ({ ...shown, transcription_text: before }));
      toast.error(
        t("dictate.transcript.saveError", {
          defaultValue: "Could not save your change: {{error}}",
          error: errorText(error),
        }),
      );
      return;
    }
    try {
      if (await ensureOk(commands.addTranscriptWordCorrection(original, corrected))) {
        toast.success(
          t("dictate.transcript.savedToDictionary", {
            defaultValue: "Saved “{{original}}” → “{{corrected}}” to your dictionary",
            original,
            corrected,
          }),
        );
      }
    } catch (error) {
      console.error("Failed to add transcript correction:", error);
    }
  };

  return (
    <p className="history-transcript-words">
      {tokens.map((token, index) => {
        if (!token.word) return <span key={index}>{token.text}</span>;
        if (editing === index) {
          return (
            <InlineField
              key={index}
              initial={token.text}
              label={t("dictate.transcript.editWord", { defaultValue: "Edit “{{word}}”", word: token.text })}
              minChars={2}
              extraChars={1}
              onCommit={(text) => void commit(index, text)}
              onCancel={() => setEditing(null)}
            />
          );
        }
        return (
          <button key={index} type="button" className="history-transcript-word" onClick={() => setEditing(index)}>
            {token.text}
          </button>
        );
      })}
    </p>
  );
}

function SpeakerTurns({ entry, update, t }: { entry: HistoryEntry; update: EntryUpdate; t: T }) {
  const [editing, setEditing] = useState<{ id: string; turn: number } | null>(null);
  const [saving, setSaving] = useState(false);
  const turns = useMemo(() => speakerTurns(entry.speaker_segments_json), [entry.speaker_segments_json]);
  const names = useMemo(() => speakerNames(entry.speaker_display_names_json), [entry.speaker_display_names_json]);

  const commit = async (id: string, name: string) => {
    const next = renamedSpeakers(names, id, name);
    if (next === null) {
      setEditing(null);
      return;
    }
    setSaving(true);
    try {
      const updated = await ensureOk(commands.updateHistoryEntrySpeakerDisplayNames(entry.id, next));
      update(entry.id, () => updated);
      toast.success(t("dictate.transcript.namesSaved", { defaultValue: "Speaker names saved" }));
      setEditing(null);
    } catch (error) {
      toast.error(
        t("dictate.transcript.namesError", {
          defaultValue: "Could not save speaker names: {{error}}",
          error: errorText(error),
        }),
      );
    }
    setSaving(false);
  };

  return (
    <>
      {Object.keys(names).length === 0 && (
        <p className="history-transcript-hint">
          {t("dictate.transcript.renameHint", {
            defaultValue: "Select a speaker label to rename. The new name applies to every turn from that speaker.",
          })}
        </p>
      )}
      <div data-testid="speaker-transcript-turns">
        {turns.map((turn, index) => {
          const label = speakerLabel(turn.speakerId, names);
          const open = editing?.id === turn.speakerId && editing.turn === index;
          return (
            <p key={index} className="history-transcript-turn">
              {open ? (
                <InlineField
                  initial={label}
                  label={t("dictate.transcript.displayName", {
                    defaultValue: "Display name for {{id}}",
                    id: turn.speakerId,
                  })}
                  placeholder={t("dictate.transcript.displayNamePlaceholder", { defaultValue: "e.g. Me, Lawyer" })}
                  minChars={4}
                  extraChars={2}
                  onCommit={(name) => void commit(turn.speakerId, name)}
                  onCancel={() => setEditing(null)}
                />
              ) : (
                <button
                  type="button"
                  className="history-transcript-speaker"
                  disabled={saving}
                  onClick={() => setEditing({ id: turn.speakerId, turn: index })}
                >
                  {label}
                </button>
              )}
              {": "}
              {turn.text}
            </p>
          );
        })}
      </div>
    </>
  );
}

function TranscriptBody({
  entry,
  running,
  update,
  t,
}: {
  entry: HistoryEntry;
  running: boolean;
  update: EntryUpdate;
  t: T;
}) {
  const count = entry.speaker_count ?? 0;
  const complete = entry.speaker_status === "complete";
  const hasTurns = speakerTurns(entry.speaker_segments_json).length > 0;
  const summary = (entry.summary ?? "").trim();
  let content: ReactNode;
  if (complete && count > 1 && hasTurns) content = <SpeakerTurns entry={entry} update={update} t={t} />;
  else if (complete && count > 1 && (entry.speaker_transcript_text ?? "").trim())
    content = <pre className="history-transcript-speakers">{entry.speaker_transcript_text}</pre>;
  else if (tokenize(entry.transcription_text ?? "").some((token) => token.word))
    content = <Words entry={entry} update={update} t={t} />;
  else
    content = (
      <p className="history-transcript-empty">
        {t("dictate.transcript.noText", { defaultValue: "This dictation has no transcript text." })}
      </p>
    );
  return (
    <div className="history-transcript-body">
      {summary && (
        <section>
          <h3>{t("dictate.transcript.summary", { defaultValue: "Summary" })}</h3>
          <p>{summary}</p>
        </section>
      )}
      <p className="history-transcript-status" aria-live="polite">
        {speakerStatusLine(entry, running)}
      </p>
      {complete && count === 1 && (
        <p className="history-transcript-hint">
          {t("dictate.transcript.oneSpeakerHint", {
            defaultValue:
              "1 speaker detected. Labels are hidden. Re-analyze if this recording should have multiple speakers.",
          })}
        </p>
      )}
      {content}
    </div>
  );
}

function SpeakerButtons({
  entry,
  running,
  onAnalyze,
  t,
}: {
  entry: HistoryEntry;
  running: boolean;
  onAnalyze: () => void;
  t: T;
}) {
  const reanalyze = t("dictate.transcript.reanalyze", { defaultValue: "Re-analyze speakers" });
  const needsModel =
    entry.speaker_status === "failed" && (entry.speaker_error ?? "").toLowerCase().includes("model required");
  if (needsModel) {
    return (
      <>
        <ActionButton variant="secondary" size="sm" onClick={() => void openModelHubAt("analysis", "analysis")}>
          {t("dictate.transcript.chooseModel", { defaultValue: "Choose model" })}
        </ActionButton>
        <ActionButton variant="secondary" size="sm" onClick={onAnalyze}>
          {reanalyze}
        </ActionButton>
      </>
    );
  }
  const busy = running || entry.speaker_status === "running";
  const label = busy
    ? t("dictate.transcript.analyzing", { defaultValue: "Analyzing speakers…" })
    : entry.speaker_status === "complete"
      ? reanalyze
      : t("dictate.transcript.analyze", { defaultValue: "Analyze speakers" });
  const title = entry.speaker_status === "failed" ? (cleanedSpeakerError(entry.speaker_error) ?? undefined) : undefined;
  return (
    <ActionButton
      variant={busy || entry.speaker_status === "complete" ? "secondary" : "primary"}
      size="sm"
      disabled={busy}
      title={title}
      onClick={onAnalyze}
    >
      {label}
    </ActionButton>
  );
}

function EntryTranscript(props: TranscriptViewProps & { entry: HistoryEntry; t: T }) {
  const { entry, update, t } = props;
  const [running, setRunning] = useState(false);
  const index = props.entries.findIndex((item) => item.id === entry.id);

  const analyze = async () => {
    if (running || entry.speaker_status === "running") return;
    setRunning(true);
    update(entry.id, (shown) => ({ ...shown, speaker_status: "running", speaker_error: null }));
    try {
      const analyzed = await ensureOk(commands.analyzeHistoryEntrySpeakers(entry.id));
      update(entry.id, () => analyzed);
    } catch (error) {
      const message = errorText(error);
      update(entry.id, (shown) => ({ ...shown, speaker_status: "failed", speaker_error: message }));
      toast.error(
        t("dictate.transcript.analysisError", {
          defaultValue: "Speaker analysis failed: {{error}}",
          error: cleanedSpeakerError(message) ?? message,
        }),
      );
    }
    setRunning(false);
  };

  return (
    <div className="history-transcript">
      <div className="history-transcript-toolbar">
        {props.switcher}
        <div className="history-transcript-toolbar__actions">
          <SpeakerButtons entry={entry} running={running} onAnalyze={() => void analyze()} t={t} />
        </div>
      </div>
      <TranscriptBody entry={entry} running={running} update={update} t={t} />
      <TranscriptPlayer
        entry={entry}
        newer={props.entries[index - 1]}
        older={props.entries[index + 1]}
        onSelect={props.onSelect}
        loadAudio={props.loadAudio}
        update={update}
      />
    </div>
  );
}

export function TranscriptView(props: TranscriptViewProps) {
  const { t } = useTranslation();
  const entry = props.entries.find((item) => item.id === props.selectedId) ?? props.entries[0];
  if (!entry) {
    return (
      <div className="history-transcript">
        <div className="history-transcript-toolbar">{props.switcher}</div>
        <p className="history-transcript-empty">
          {t("dictate.transcript.noSelection", {
            defaultValue: "Select a dictation from History to view and correct its transcript.",
          })}
        </p>
      </div>
    );
  }
  // A new entry starts with fresh view state and lets go of the last one's audio.
  return <EntryTranscript key={entry.id} {...props} entry={entry} t={t} />;
}
