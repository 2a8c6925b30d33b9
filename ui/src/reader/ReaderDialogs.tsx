// The Reader's two dialogs: which sections are read and in which voice, and the AI transforms of
// the document's text with a way to listen to their result.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import { commands } from "../bindings/commands";
import { ModalFrame } from "../components/ModalFrame";
import { Toggle } from "../components/Toggle";
import { useCopied } from "../components/useCopied";
import { presetName, VoicePicker } from "../voices/VoicePicker";
import type { ReaderVoices } from "./readerVoices";

const COPIED_MS = 1_600;

const message = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

interface SectionsProps {
  sections: { index: number; title: string }[];
  skipped: Record<string, boolean>;
  onSkipped: (skipped: Record<string, boolean>) => void;
  sectionVoices: Record<string, string | null>;
  onSectionVoices: (voices: Record<string, string | null>) => void;
  voices: ReaderVoices;
  documentPreset: string | null;
  onGoTo: (index: number) => void;
  onClose: () => void;
}

export function SectionsDialog({
  sections,
  skipped,
  onSkipped,
  sectionVoices,
  onSectionVoices,
  voices,
  documentPreset,
  onGoTo,
  onClose,
}: SectionsProps) {
  const { t } = useTranslation();
  const read = sections.filter((section) => !skipped[section.index]).length;
  const anyVoice = Object.values(sectionVoices).some(Boolean);
  const chosen = voices.presets.find((preset) => preset.id === documentPreset);
  const defaultLabel = t("dictate.reader.sections.useDocumentVoice", {
    defaultValue: "Use document voice: {{voice}}",
    voice: chosen ? presetName(chosen) : t("dictate.reader.sections.appVoice", { defaultValue: "App voice" }),
  });
  const setVoice = (index: number, id: string | null) => {
    const next = { ...sectionVoices };
    if (id) next[index] = id;
    else delete next[index];
    onSectionVoices(next);
  };
  const title = t("dictate.reader.sections.title", { defaultValue: "Sections" });
  return (
    <ModalFrame label={title} className="reader-dialog" initialFocus="button" onEscape={onClose} onBackdrop={onClose}>
      <header className="reader-dialog__header">
        <h3>{title}</h3>
        <span className="reader-note">
          {t("dictate.reader.sections.selected", {
            defaultValue: "{{selected}} of {{total}} selected",
            selected: read,
            total: sections.length,
          })}
        </span>
      </header>
      <div className="reader-dialog__actions">
        <button type="button" disabled={read === sections.length} onClick={() => onSkipped({})}>
          {t("dictate.reader.sections.readAll", { defaultValue: "Read all" })}
        </button>
        <button
          type="button"
          disabled={read === 0}
          onClick={() => onSkipped(Object.fromEntries(sections.map((section) => [section.index, true])))}
        >
          {t("dictate.reader.sections.skipAll", { defaultValue: "Skip all" })}
        </button>
        <button type="button" disabled={!anyVoice} onClick={() => onSectionVoices({})}>
          {t("dictate.reader.sections.resetVoices", { defaultValue: "Reset voices" })}
        </button>
      </div>
      <ul className="reader-dialog__rows">
        {sections.map((section) => {
          const off = !!skipped[section.index];
          return (
            <li key={section.index} className={`reader-dialog__row${off ? " reader-dialog__row--skipped" : ""}`}>
              <Toggle
                size="compact"
                checked={!off}
                ariaLabel={
                  off
                    ? t("dictate.reader.sections.read", { defaultValue: "Read this section" })
                    : t("dictate.reader.sections.skip", { defaultValue: "Skip this section" })
                }
                onChange={() => {
                  const next = { ...skipped };
                  if (off) delete next[section.index];
                  else next[section.index] = true;
                  onSkipped(next);
                }}
              />
              <button type="button" className="reader-dialog__title" onClick={() => onGoTo(section.index)}>
                {section.title}
              </button>
              <VoicePicker
                value={sectionVoices[section.index] ?? null}
                presets={voices.presets}
                presetVoices={voices.rows}
                ttsModels={voices.models}
                defaultLabel={defaultLabel}
                defaultPresetId={documentPreset}
                disabled={off}
                triggerSize="sm"
                onSelectPreset={(id) => setVoice(section.index, id)}
                onSelectDefault={() => setVoice(section.index, null)}
                onCreatePresetFromVoice={voices.presetFor}
              />
            </li>
          );
        })}
      </ul>
    </ModalFrame>
  );
}

const TASKS: [string, string, string][] = [
  ["summarize", "summarize", "Summarize"],
  ["cleanup", "cleanup", "Clean up"],
  ["notes", "notes", "Make notes"],
  ["action_items", "actionItems", "Action items"],
];

interface TransformProps {
  text: string;
  presetId: string | null;
  rate: number;
  onStopReading: () => void;
  onError: (message: string | null) => void;
  onClose: () => void;
}

export function TransformDialog({ text, presetId, rate, onStopReading, onError, onClose }: TransformProps) {
  const { t } = useTranslation();
  const [running, setRunning] = useState<string | null>(null);
  const [result, setResult] = useState<{ task: string; text: string } | null>(null);
  const { copied, copy } = useCopied(COPIED_MS, () =>
    onError(t("dictate.reader.transform.copyFailed", { defaultValue: "Failed to copy the result." })),
  );
  const label = (task: string) => {
    const [, key, fallback] = TASKS.find(([value]) => value === task)!;
    return t(`dictate.reader.transform.${key}`, { defaultValue: fallback });
  };

  const run = async (task: string) => {
    setRunning(task);
    onError(null);
    try {
      const answer = await commands.readerTransformText(text, task);
      if (answer.status === "error") throw new Error(String(answer.error));
      setResult({ task, text: answer.data.trim() });
    } catch (error) {
      onError(message(error) || t("dictate.reader.transform.failed", { defaultValue: "The AI transform failed." }));
    }
    setRunning(null);
  };

  const listen = async (spoken: string) => {
    onStopReading();
    onError(null);
    try {
      const answer = await commands.ttsSpeakReader(spoken, null, presetId, rate, "reader_document", false);
      if (answer.status === "error") throw new Error(String(answer.error));
    } catch (error) {
      onError(
        message(error) || t("dictate.reader.transform.listenFailed", { defaultValue: "Reader playback failed." }),
      );
    }
  };

  const title = t("dictate.reader.transform.title", { defaultValue: "Transform" });
  return (
    <ModalFrame label={title} className="reader-dialog" initialFocus="button" onEscape={onClose} onBackdrop={onClose}>
      <h3>{title}</h3>
      <div className="reader-dialog__actions">
        {TASKS.map(([task]) => (
          <button key={task} type="button" disabled={running !== null || !text.trim()} onClick={() => void run(task)}>
            {running === task && <LoaderCircle size={14} className="history-spin" aria-hidden="true" />}
            {label(task)}
          </button>
        ))}
      </div>
      {result && (
        <section className="reader-dialog__result" aria-label={label(result.task)}>
          <h4>{label(result.task)}</h4>
          <p>{result.text}</p>
          <div className="reader-dialog__actions">
            <button type="button" onClick={() => void listen(result.text)}>
              {t("dictate.reader.transform.listen", { defaultValue: "Listen" })}
            </button>
            <button type="button" onClick={() => void copy(result.text)}>
              {copied
                ? t("dictate.reader.copied", { defaultValue: "Copied" })
                : t("dictate.reader.transform.copy", { defaultValue: "Copy" })}
            </button>
            <button type="button" onClick={() => setResult(null)}>
              {t("dictate.reader.transform.clear", { defaultValue: "Clear result" })}
            </button>
          </div>
        </section>
      )}
    </ModalFrame>
  );
}
