// The meta line's badges: an unfinished dictation, speakers, refinement, dictionary, text field
// check and Markdown.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { HistoryEntry } from "../bindings/types";
import { finalText, snippet } from "./historyText";
import { HoverBadge } from "./HoverPanel";

type T = ReturnType<typeof useTranslation>["t"];

const FIELD_TEXTS: Record<string, [string, string]> = {
  pending: ["settings.history.fieldObservation.pending", "Observing text field"],
  changed: ["settings.history.fieldObservation.changed", "Checked, changes detected"],
  unchanged: ["settings.history.fieldObservation.unchanged", "Checked, no changes detected"],
  skipped: ["settings.history.fieldObservation.skipped", "Stopped when focus changed"],
  failed: ["settings.history.fieldObservation.failedStatus", "Text field check failed"],
  none: ["settings.history.fieldObservation.none", "No text field check recorded"],
};

const MARKDOWN_TEXTS: Record<string, [string, string, string]> = {
  pending: ["settings.history.markdown.pending", "Saving Markdown…", "warning"],
  complete: ["settings.history.markdown.complete", "Markdown saved", "success"],
  skipped: ["settings.history.markdown.skipped", "Markdown skipped", "muted"],
  failed: ["settings.history.markdown.failed", "Markdown save failed", "danger"],
};

export function fieldChanged(entry: HistoryEntry): boolean {
  const seen = (entry.field_snapshot_text ?? "").trim();
  const final = finalText(entry) || snippet(entry);
  return entry.field_snapshot_status === "captured" && seen !== "" && final !== "" && seen !== final;
}

function fieldState(entry: HistoryEntry): string {
  const status = entry.field_snapshot_status ?? "not_requested";
  if (status === "captured") return fieldChanged(entry) ? "changed" : "unchanged";
  return status in FIELD_TEXTS ? status : "none";
}

function FieldCheck({ entry, t }: { entry: HistoryEntry; t: T }) {
  const state = fieldState(entry);
  const [key, fallback] = FIELD_TEXTS[state];
  const text = t(key, { defaultValue: fallback });
  const tone = state === "failed" ? "danger" : state === "pending" ? "warning" : "success";
  const panel =
    state === "changed" ? (
      <>
        <p className="history-hover-panel__title">
          {t("settings.history.fieldObservation.hint", { defaultValue: "On-screen hint" })}
        </p>
        <div className="history-field-diff">
          <p>{finalText(entry)}</p>
          <span aria-hidden="true">→</span>
          <p>{entry.field_snapshot_text}</p>
        </div>
      </>
    ) : (
      <>
        <p>{text}</p>
        {entry.field_snapshot_text && <p>{entry.field_snapshot_text}</p>}
      </>
    );
  return (
    <HoverBadge label={text} className={`history-badge history-badge--${tone}`}>
      {panel}
    </HoverBadge>
  );
}

function technicalBadges(entry: HistoryEntry, t: T): ReactNode[] {
  const badges: ReactNode[] = [];
  if (entry.post_processed_text?.trim()) {
    badges.push(
      <HoverBadge
        key="post"
        className="history-badge"
        label={t("settings.history.postProcessed", { defaultValue: "Post processed" })}
      >
        <p className="history-hover-panel__title">
          {t("settings.history.transcribedText", { defaultValue: "Transcribed text" })}
        </p>
        <p>
          <em>{entry.transcription_text}</em>
        </p>
        <p className="history-hover-panel__title">
          {t("settings.history.postProcess", { defaultValue: "Post process" })}
        </p>
        <p>{entry.post_processed_text}</p>
      </HoverBadge>,
    );
  }
  if (entry.dictionary_hits?.length) {
    badges.push(
      <HoverBadge
        key="dictionary"
        className="history-badge"
        label={t("settings.history.dictionaryApplied", { defaultValue: "Dictionary applied" })}
      >
        <p className="history-hover-panel__title">{t("settings.history.dictionary", { defaultValue: "Dictionary" })}</p>
        <p>{entry.dictionary_hits.join(", ")}</p>
      </HoverBadge>,
    );
  }
  const status = entry.field_snapshot_status ?? "not_requested";
  if (status !== "not_requested" && status !== "skipped") badges.push(<FieldCheck key="field" entry={entry} t={t} />);
  return badges;
}

export function metaBadges(entry: HistoryEntry, technical: boolean, t: T): ReactNode[] {
  const badges: ReactNode[] = [];
  if (entry.transcription_status === "unfinished") {
    badges.push(
      <span
        key="unfinished"
        className="history-badge history-badge--warning"
        title={t("settings.history.unfinishedHint", {
          defaultValue: "Wim Dax closed before this dictation was transcribed; its recording was kept.",
        })}
      >
        {t("settings.history.unfinished", { defaultValue: "Unfinished" })}
      </span>,
    );
  }
  const count = entry.speaker_count ?? 0;
  if (entry.speaker_status === "complete" && count >= 2 && entry.speaker_labels_visible !== false) {
    badges.push(
      <span key="speakers" className="history-badge history-badge--accent">
        {t("settings.history.speakers", { defaultValue: "{{count}} speakers", count })}
      </span>,
    );
  }
  if (technical) badges.push(...technicalBadges(entry, t));
  const markdown = MARKDOWN_TEXTS[entry.markdown_export_status ?? ""];
  if (markdown) {
    badges.push(
      <span key="markdown" className={`history-badge history-badge--${markdown[2]}`}>
        {t(markdown[0], { defaultValue: markdown[1] })}
      </span>,
    );
  }
  return badges;
}
