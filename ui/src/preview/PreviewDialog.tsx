// The dialog where refined or translated text waits for the user's yes before it is pasted.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { TextArea } from "../components/SmallParts";
import { useSettingsKeys } from "../stores/useSettings";
import "./preview.css";

export interface PreviewRequest {
  request_id: string;
  preview_text: string;
  source_text: string;
  translated_text?: string | null;
  origin?: string | null;
  destination_label?: string | null;
}

const KEY = "settings.postProcessing.preview";
const LANGUAGE_KEYS = ["selected_language", "translation_target_language"] as const;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** The language a preview is read aloud in: the translation's target, else the recognition language. */
export function playbackLocale(translation: boolean, selected?: string | null, target?: string | null): string | null {
  if (translation) return target || null;
  return selected && selected !== "auto" ? selected : null;
}

export function PreviewDialog({ request, onClose }: { request: PreviewRequest; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(request.preview_text);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const languages = useSettingsKeys(LANGUAGE_KEYS);
  const translation = (request.origin ?? "").startsWith("translation");

  // A newer request replaces the one shown.
  useEffect(() => {
    setText(request.preview_text);
    setBusy(false);
    setError(null);
  }, [request]);

  const resolve = async (accepted: boolean) => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      const result = await commands.resolvePostProcessPreview(request.request_id, accepted, accepted ? text : null);
      if (result.status === "error") setError(String(result.error));
      else onClose();
    } catch (failure) {
      setError(errorText(failure) || t(`${KEY}.errors.generic`, { defaultValue: "Could not apply the preview." }));
    }
    setBusy(false);
  };

  const play = async () => {
    if (busy || !text.trim()) return;
    const locale = playbackLocale(translation, languages.selected_language, languages.translation_target_language);
    const result = await commands
      .ttsSpeak(text, locale, null, "preview_modal", false)
      .catch((failure) => ({ status: "error" as const, error: errorText(failure) }));
    if (result.status === "error") setError(String(result.error));
  };
  const stop = async () => {
    const result = await commands
      .ttsStop()
      .catch((failure) => ({ status: "error" as const, error: errorText(failure) }));
    if (result.status === "error") setError(String(result.error));
  };

  const modal = (name: string, fallback: string) => t(`${KEY}.modal.${name}`, { defaultValue: fallback });
  const title = translation ? modal("translationTitle", "Review Translation") : modal("title", "Review Refined Text");
  const description = translation
    ? modal("translationDescription", "Confirm the translated text before Wim Dax pastes or routes it.")
    : modal("description", "Confirm the refined text before Wim Dax pastes it.");

  return (
    <ModalFrame
      label={title}
      className="preview-dialog"
      initialFocus="textarea, button"
      onEscape={() => void resolve(false)}
      escapeDisabled={busy}
    >
      <h2>{title}</h2>
      <p>{description}</p>
      <label>
        {modal("originalLabel", "Original")}
        <TextArea readOnly value={request.source_text} />
      </label>
      {request.translated_text && (
        <label>
          {modal("translatedLabel", "Translated")}
          <TextArea readOnly value={request.translated_text} />
        </label>
      )}
      <label>
        {translation ? modal("finalOutputLabel", "Final output") : modal("editedLabel", "Edited text")}
        <TextArea value={text} onChange={(event) => setText(event.target.value)} disabled={busy} />
      </label>
      {request.destination_label && (
        <p>{`${modal("destinationPrefix", "Destination")}: ${request.destination_label.replaceAll("_", " ")}`}</p>
      )}
      {busy && <p role="status">{modal("resolving", "Applying preview…")}</p>}
      {error && (
        <p className="preview-dialog__error" role="alert">
          {error}
        </p>
      )}
      <div className="preview-dialog__buttons">
        <ActionButton variant="outline" disabled={busy || !text.trim()} onClick={() => void play()}>
          {modal("play", "Play")}
        </ActionButton>
        <ActionButton variant="outline" disabled={busy} onClick={() => void stop()}>
          {modal("stop", "Stop")}
        </ActionButton>
        <ActionButton variant="secondary" disabled={busy} onClick={() => void resolve(false)}>
          {modal("cancel", "Cancel")}
        </ActionButton>
        <ActionButton disabled={busy} onClick={() => void resolve(true)}>
          {modal("apply", "Apply")}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}
