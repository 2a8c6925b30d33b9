// One dictation in the history: its audio, title, snippet, badges and actions.
import { Fragment, useMemo, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { AudioLines, Check, Copy, FileText, FolderOpen, RotateCw, ScrollText, Star, Trash2, X } from "lucide-react";
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { IconButton } from "../components/ActionButton";
import { useCopied } from "../components/useCopied";
import { AppMonogram } from "../utils/AppMonogram";
import { appDisplayName } from "../utils/appNames";
import { AudioRowPlayer } from "../voices/AudioRowPlayer";
import { loadHistoryAudio } from "./audioLoader";
import { metaBadges } from "./historyBadges";
import { displayTitle, durationLabel, entryApp, finalText, repeatsTitle, snippet, timeLabel } from "./historyText";
import { transcribeAgain, transcribed } from "./transcribeAgain";

const COPIED_MS = 2_000;

export const AUDIO_ONLY_TEXT = "Audio saved — transcription did not complete";

type T = ReturnType<typeof useTranslation>["t"];

/** What every row says alike, translated once for the whole list rather than in each row. */
export interface RowTexts {
  audioOnly: string;
  open: string;
  copy: string;
  reveal: string;
  revealFailure: string;
  save: string;
  unsave: string;
  saveFailure: string;
  delete: string;
  cancel: string;
  showMarkdown: string;
  showMarkdownFailure: string;
  retryMarkdown: string;
  retryMarkdownFailure: string;
  transcribeAgain: string;
  transcribeAgainFailure: string;
}

/** Changes one shown entry in place, as the history list does. */
export type UpdateEntry = (id: number, change: (entry: HistoryEntry) => HistoryEntry) => void;

export function useRowTexts(): RowTexts {
  const { t } = useTranslation();
  return useMemo(
    () => ({
      audioOnly: t("settings.history.audioOnlyEntry", { defaultValue: AUDIO_ONLY_TEXT }),
      open: t("settings.history.openTranscript", { defaultValue: "Open transcript" }),
      copy: t("settings.history.copyToClipboard", { defaultValue: "Copy transcription to clipboard" }),
      reveal: t("settings.history.showInFolder", { defaultValue: "Show recording in folder" }),
      revealFailure: t("settings.history.showInFolderError", { defaultValue: "Could not show recording: {{error}}" }),
      save: t("settings.history.save", { defaultValue: "Save transcription" }),
      unsave: t("settings.history.unsave", { defaultValue: "Remove from saved" }),
      saveFailure: t("settings.history.saveError", { defaultValue: "Failed to update saved status: {{error}}" }),
      delete: t("settings.history.delete", { defaultValue: "Delete entry" }),
      cancel: t("common.cancel", { defaultValue: "Cancel" }),
      showMarkdown: t("settings.history.showMarkdown", { defaultValue: "Show Markdown file in folder" }),
      showMarkdownFailure: t("settings.history.showMarkdownError", {
        defaultValue: "Could not show Markdown file: {{error}}",
      }),
      retryMarkdown: t("settings.history.retryMarkdown", { defaultValue: "Retry Markdown export" }),
      retryMarkdownFailure: t("settings.history.retryMarkdownError", {
        defaultValue: "Could not retry Markdown export: {{error}}",
      }),
      transcribeAgain: t("settings.history.transcribeAgain", { defaultValue: "Transcribe again" }),
      transcribeAgainFailure: t("settings.history.transcribeAgainError", {
        defaultValue: "Could not transcribe the recording: {{error}}",
      }),
    }),
    // A change of language brings a new `t`.
    [t],
  );
}

// An error envelope becomes the row's toast; a thrown failure only the log.
async function rowCall(call: () => Promise<{ status: string; error?: unknown }>, failure: string) {
  try {
    const result = await call();
    if (result.status === "error") toast.error(failure.replace("{{error}}", String(result.error)));
  } catch (error) {
    console.error(failure, error);
  }
}

function DeleteButton({ id, texts, t }: { id: number; texts: RowTexts; t: T }) {
  const [confirming, setConfirming] = useState(false);
  const label = texts.delete;
  const confirm = async () => {
    setConfirming(false);
    try {
      await commands.deleteHistoryEntry(id);
    } catch (error) {
      console.error("Failed to delete history entry:", error);
      toast.error(t("settings.history.deleteError", { defaultValue: "Failed to delete entry. Please try again." }));
    }
  };
  if (!confirming) {
    return (
      <IconButton tone="danger" aria-label={label} title={label} onClick={() => setConfirming(true)}>
        <Trash2 size={16} aria-hidden="true" />
      </IconButton>
    );
  }
  return (
    <>
      <IconButton className="icon-button--confirm" aria-label={label} title={label} onClick={() => void confirm()}>
        <Check size={16} aria-hidden="true" />
      </IconButton>
      <IconButton aria-label={texts.cancel} onClick={() => setConfirming(false)}>
        <X size={16} aria-hidden="true" />
      </IconButton>
    </>
  );
}

function MarkdownActions({ entry, texts }: { entry: HistoryEntry; texts: RowTexts }) {
  const [retrying, setRetrying] = useState(false);
  if (entry.markdown_export_status === "complete") {
    const label = texts.showMarkdown;
    return (
      <IconButton
        aria-label={label}
        title={label}
        onClick={() => void rowCall(() => commands.revealHistoryMarkdownExport(entry.id), texts.showMarkdownFailure)}
      >
        <FileText size={16} aria-hidden="true" />
      </IconButton>
    );
  }
  if (entry.markdown_export_status !== "failed") return null;
  const label = texts.retryMarkdown;
  const retry = async () => {
    if (retrying) return;
    setRetrying(true);
    await rowCall(() => commands.retryHistoryMarkdownExport(entry.id), texts.retryMarkdownFailure);
    setRetrying(false);
  };
  return (
    <IconButton aria-label={label} title={label} onClick={() => void retry()}>
      <RotateCw size={16} aria-hidden="true" className={retrying ? "history-spin" : undefined} />
    </IconButton>
  );
}

// Only for an entry without text: one whose transcription failed or never ran.
function TranscribeAgainButton({
  entry,
  texts,
  update,
}: {
  entry: HistoryEntry;
  texts: RowTexts;
  update: UpdateEntry;
}) {
  const [running, setRunning] = useState(false);
  const label = texts.transcribeAgain;
  const run = async () => {
    if (running) return;
    setRunning(true);
    try {
      const text = await transcribeAgain(entry);
      update(entry.id, (shown) => transcribed(shown, text));
    } catch (error) {
      console.error(texts.transcribeAgainFailure, error);
      toast.error(
        texts.transcribeAgainFailure.replace("{{error}}", error instanceof Error ? error.message : String(error)),
      );
    }
    setRunning(false);
  };
  return (
    <IconButton aria-label={label} title={label} disabled={running} onClick={() => void run()}>
      <AudioLines size={16} aria-hidden="true" className={running ? "history-pulse" : undefined} />
    </IconButton>
  );
}

function RowActions({
  entry,
  copyText,
  onOpen,
  update,
  texts,
  t,
}: {
  entry: HistoryEntry;
  copyText: string;
  onOpen: () => void;
  update: UpdateEntry;
  texts: RowTexts;
  t: T;
}) {
  const { copied, copy } = useCopied(COPIED_MS, (error) => console.error("Failed to copy to clipboard:", error));
  const starLabel = entry.saved ? texts.unsave : texts.save;
  return (
    <div className="history-row__actions">
      <IconButton aria-label={texts.open} title={texts.open} onClick={onOpen}>
        <ScrollText size={16} aria-hidden="true" />
      </IconButton>
      {finalText(entry) === "" && <TranscribeAgainButton entry={entry} texts={texts} update={update} />}
      <IconButton aria-label={texts.copy} title={texts.copy} onClick={() => void copy(copyText)}>
        {copied ? <Check size={16} aria-hidden="true" /> : <Copy size={16} aria-hidden="true" />}
      </IconButton>
      <IconButton
        aria-label={texts.reveal}
        title={texts.reveal}
        onClick={() =>
          void rowCall(() => commands.revealHistoryRecordingInFolder(entry.file_name), texts.revealFailure)
        }
      >
        <FolderOpen size={16} aria-hidden="true" />
      </IconButton>
      <MarkdownActions entry={entry} texts={texts} />
      <IconButton
        active={entry.saved}
        aria-label={starLabel}
        title={starLabel}
        onClick={() => void rowCall(() => commands.toggleHistoryEntrySaved(entry.id), texts.saveFailure)}
      >
        <Star size={16} aria-hidden="true" fill={entry.saved ? "currentColor" : "none"} />
      </IconButton>
      <DeleteButton id={entry.id} texts={texts} t={t} />
    </div>
  );
}

// A click on the row itself, not on one of its controls, opens the transcript.
const onControl = (event: MouseEvent) =>
  (event.target as Element).closest("button, a, input, select, textarea") !== null;

export function HistoryRow({
  entry,
  technical,
  texts,
  onOpen,
  update,
}: {
  entry: HistoryEntry;
  technical: boolean;
  texts: RowTexts;
  onOpen: (id: number) => void;
  update: UpdateEntry;
}) {
  const { t, i18n } = useTranslation();
  const title = displayTitle(entry);
  const shown = snippet(entry);
  const body = shown || texts.audioOnly;
  const bundle = (entry.screen_context_metadata?.active_app_bundle_id ?? "").trim();
  const appName =
    (entry.screen_context_metadata?.active_app_name ?? "").trim() ||
    (bundle && appDisplayName(bundle)) ||
    entryApp(entry);
  const duration = durationLabel(entry.duration_ms);
  const meta = [timeLabel(entry.timestamp, i18n.language), duration, ...metaBadges(entry, technical, t)].filter(
    Boolean,
  );
  const markdownError = entry.markdown_export_status === "failed" && entry.markdown_export_error;

  return (
    <li className="history-row" data-entry-id={entry.id} onClick={(event) => !onControl(event) && onOpen(entry.id)}>
      <AudioRowPlayer
        initialDuration={entry.duration_ms ? entry.duration_ms / 1000 : null}
        onLoadRequest={async () =>
          (await loadHistoryAudio(entry.file_name)) ?? Promise.reject(new Error("No recording"))
        }
        artwork={bundle ? <AppMonogram name={appName} bundleId={bundle} size="xl" /> : undefined}
        starred={entry.saved}
        title={
          <div className="history-row__text">
            <p className="history-row__title">{title}</p>
            {!repeatsTitle(title, body) && <p className="history-row__snippet">{body}</p>}
            {markdownError && <p className="history-row__error">{`Markdown: ${entry.markdown_export_error}`}</p>}
            {entry.delivery_note && <p className="history-row__note">{entry.delivery_note}</p>}
            {entry.post_process_error && (
              <p className="history-row__error">{`Refinement: ${entry.post_process_error}`}</p>
            )}
          </div>
        }
        meta={meta.map((item, index) => (
          <Fragment key={index}>
            {index > 0 && <span aria-hidden="true"> · </span>}
            {item}
          </Fragment>
        ))}
        actions={
          <RowActions
            entry={entry}
            copyText={finalText(entry) || texts.audioOnly}
            onOpen={() => onOpen(entry.id)}
            update={update}
            texts={texts}
            t={t}
          />
        }
      />
    </li>
  );
}
