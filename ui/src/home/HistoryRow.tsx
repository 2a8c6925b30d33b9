// One dictation in the history: its audio, title, snippet, badges and actions.
import { Fragment, useEffect, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { Check, Copy, FileText, FolderOpen, RotateCw, ScrollText, Star, Trash2, X } from "lucide-react";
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

const COPIED_MS = 2_000;

export const AUDIO_ONLY_TEXT = "Audio saved — transcription did not complete";

type T = ReturnType<typeof useTranslation>["t"];

// An error envelope becomes the row's toast; a thrown failure only the log.
async function rowCall(call: () => Promise<{ status: string; error?: unknown }>, failure: string) {
  try {
    const result = await call();
    if (result.status === "error") toast.error(failure.replace("{{error}}", String(result.error)));
  } catch (error) {
    console.error(failure, error);
  }
}

function DeleteButton({ id, t }: { id: number; t: T }) {
  const [confirming, setConfirming] = useState(false);
  const label = t("settings.history.delete", { defaultValue: "Delete entry" });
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
      <IconButton aria-label={t("common.cancel", { defaultValue: "Cancel" })} onClick={() => setConfirming(false)}>
        <X size={16} aria-hidden="true" />
      </IconButton>
    </>
  );
}

function MarkdownActions({ entry, t }: { entry: HistoryEntry; t: T }) {
  const [retrying, setRetrying] = useState(false);
  if (entry.markdown_export_status === "complete") {
    const label = t("settings.history.showMarkdown", { defaultValue: "Show Markdown file in folder" });
    const failure = t("settings.history.showMarkdownError", { defaultValue: "Could not show Markdown file: {{error}}" });
    return (
      <IconButton aria-label={label} title={label} onClick={() => void rowCall(() => commands.revealHistoryMarkdownExport(entry.id), failure)}>
        <FileText size={16} aria-hidden="true" />
      </IconButton>
    );
  }
  if (entry.markdown_export_status !== "failed") return null;
  const label = t("settings.history.retryMarkdown", { defaultValue: "Retry Markdown export" });
  const failure = t("settings.history.retryMarkdownError", { defaultValue: "Could not retry Markdown export: {{error}}" });
  const retry = async () => {
    if (retrying) return;
    setRetrying(true);
    await rowCall(() => commands.retryHistoryMarkdownExport(entry.id), failure);
    setRetrying(false);
  };
  return (
    <IconButton aria-label={label} title={label} onClick={() => void retry()}>
      <RotateCw size={16} aria-hidden="true" className={retrying ? "history-spin" : undefined} />
    </IconButton>
  );
}

function RowActions({ entry, copyText, onOpen, t }: { entry: HistoryEntry; copyText: string; onOpen: () => void; t: T }) {
  const { copied, copy } = useCopied(COPIED_MS, (error) => console.error("Failed to copy to clipboard:", error));
  const openLabel = t("settings.history.openTranscript", { defaultValue: "Open transcript" });
  const copyLabel = t("settings.history.copyToClipboard", { defaultValue: "Copy transcription to clipboard" });
  const revealLabel = t("settings.history.showInFolder", { defaultValue: "Show recording in folder" });
  const revealFailure = t("settings.history.showInFolderError", { defaultValue: "Could not show recording: {{error}}" });
  const starLabel = entry.saved
    ? t("settings.history.unsave", { defaultValue: "Remove from saved" })
    : t("settings.history.save", { defaultValue: "Save transcription" });
  const starFailure = t("settings.history.saveError", { defaultValue: "Failed to update saved status: {{error}}" });
  return (
    <div className="history-row__actions">
      <IconButton aria-label={openLabel} title={openLabel} onClick={onOpen}>
        <ScrollText size={16} aria-hidden="true" />
      </IconButton>
      <IconButton aria-label={copyLabel} title={copyLabel} onClick={() => void copy(copyText)}>
        {copied ? <Check size={16} aria-hidden="true" /> : <Copy size={16} aria-hidden="true" />}
      </IconButton>
      <IconButton aria-label={revealLabel} title={revealLabel} onClick={() => void rowCall(() => commands.revealHistoryRecordingInFolder(entry.file_name), revealFailure)}>
        <FolderOpen size={16} aria-hidden="true" />
      </IconButton>
      <MarkdownActions entry={entry} t={t} />
      <IconButton active={entry.saved} aria-label={starLabel} title={starLabel} onClick={() => void rowCall(() => commands.toggleHistoryEntrySaved(entry.id), starFailure)}>
        <Star size={16} aria-hidden="true" fill={entry.saved ? "currentColor" : "none"} />
      </IconButton>
      <DeleteButton id={entry.id} t={t} />
    </div>
  );
}

// A click on the row itself, not on one of its controls, opens the transcript.
const onControl = (event: MouseEvent) => (event.target as Element).closest("button, a, input, select, textarea") !== null;

export function HistoryRow({ entry, technical, onOpen }: { entry: HistoryEntry; technical: boolean; onOpen: (id: number) => void }) {
  const { t, i18n } = useTranslation();
  const title = displayTitle(entry);
  const shown = snippet(entry);
  const audioOnly = t("settings.history.audioOnlyEntry", { defaultValue: AUDIO_ONLY_TEXT });
  const body = shown || audioOnly;
  const bundle = (entry.screen_context_metadata?.active_app_bundle_id ?? "").trim();
  const appName = (entry.screen_context_metadata?.active_app_name ?? "").trim() || (bundle && appDisplayName(bundle)) || entryApp(entry);
  const duration = durationLabel(entry.duration_ms);
  const meta = [timeLabel(entry.timestamp, i18n.language), duration, ...metaBadges(entry, technical, t)].filter(Boolean);
  const markdownError = entry.markdown_export_status === "failed" && entry.markdown_export_error;

  return (
    <li className="history-row" data-entry-id={entry.id} onClick={(event) => !onControl(event) && onOpen(entry.id)}>
      <AudioRowPlayer
        initialDuration={entry.duration_ms ? entry.duration_ms / 1000 : null}
        onLoadRequest={async () => (await loadHistoryAudio(entry.file_name)) ?? Promise.reject(new Error("No recording"))}
        artwork={bundle ? <AppMonogram name={appName} bundleId={bundle} size="xl" /> : undefined}
        starred={entry.saved}
        title={
          <div className="history-row__text">
            <p className="history-row__title">{title}</p>
            {!repeatsTitle(title, body) && <p className="history-row__snippet">{body}</p>}
            {markdownError && <p className="history-row__error">{`Markdown: ${entry.markdown_export_error}`}</p>}
          </div>
        }
        meta={meta.map((item, index) => (
          <Fragment key={index}>
            {index > 0 && <span aria-hidden="true"> · </span>}
            {item}
          </Fragment>
        ))}
        actions={<RowActions entry={entry} copyText={finalText(entry) || audioOnly} onOpen={() => onOpen(entry.id)} t={t} />}
      />
    </li>
  );
}
