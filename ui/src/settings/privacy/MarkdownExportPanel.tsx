import { useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { openFileDialog } from "../../components/nativeDialogs";
import { SettingRow } from "../../components/SettingRow";
import { ToggleRow } from "../../components/Toggle";
import type { SettingKey } from "../../stores/settingsStore";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { Notice } from "../Notice";
import { clamp, parseDecimal } from "./decimal";

const KEY = "settings.privacy.markdownExport.";

function useFolderChoice() {
  const { t } = useTranslation();
  const [choosing, setChoosing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const choose = async () => {
    setError(null);
    setChoosing(true);
    try {
      const answer = await openFileDialog({ directory: true, multiple: false });
      if (typeof answer !== "string") return;
      const saved = await commands.changeMarkdownExportDirSetting(answer);
      if (saved.status === "error") return setError(String(saved.error));
      await settingsStore().refreshSettings();
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message) ||
          t(KEY + "folderError", { defaultValue: "The export folder could not be saved." }),
      );
    } finally {
      setChoosing(false);
    }
  };
  return { choosing, error, choose };
}

export function MarkdownExportPanel() {
  const { t } = useTranslation();
  const { settings, isUpdating } = useSettings();
  const folder = settings?.markdown_export_dir ?? null;
  const { choosing, error, choose } = useFolderChoice();
  const store = settingsStore();
  const text = (key: string, english: string) => t(KEY + key, { defaultValue: english });
  const toggle = (key: SettingKey, fallback: boolean, label: string, description: string, disabled = false) => (
    <ToggleRow
      title={label}
      description={description}
      descriptionMode="inline"
      checked={(settings?.[key] as boolean | undefined) ?? fallback}
      disabled={disabled}
      isUpdating={isUpdating(key)}
      onChange={(on) => void store.updateSetting(key, on as never)}
    />
  );
  return (
    <div className="markdown-export">
      {toggle(
        "markdown_export_enabled",
        false,
        text("enableLabel", "Auto-export transcriptions to Markdown"),
        folder
          ? text("enableDescription", "Save eligible future dictations as Markdown files in the selected folder.")
          : text("chooseFirstDescription", "Choose an export folder before turning this on."),
        !folder,
      )}
      <div className="markdown-export__folder">
        <span>{text("folderLabel", "Export folder")}</span>
        <span className="markdown-export__path">{folder ?? text("noFolderChosen", "No folder selected")}</span>
        <ActionButton variant="outline" size="sm" disabled={choosing} onClick={() => void choose()}>
          {choosing
            ? text("choosingFolder", "Choosing…")
            : folder
              ? text("changeFolder", "Change folder")
              : text("chooseFolder", "Choose folder")}
        </ActionButton>
        {error && <Notice>{error}</Notice>}
      </div>
      {folder && (
        <>
          <SettingRow
            title={text("contentLabel", "File content")}
            description={text("contentDescription", "Choose the delivered/refined text or the raw speech transcript.")}
            descriptionMode="inline"
          >
            <select
              aria-label={text("contentLabel", "File content")}
              value={settings?.markdown_export_content_source ?? "final"}
              disabled={isUpdating("markdown_export_content_source")}
              onChange={(event) =>
                void store.updateSetting("markdown_export_content_source", event.target.value as never)
              }
            >
              <option value="final">{text("contentFinal", "Final text")}</option>
              <option value="raw">{text("contentRaw", "Raw transcript")}</option>
            </select>
          </SettingRow>
          <SettingRow
            title={text("minWordsLabel", "Minimum word count")}
            description={text("minWordsDescription", "Shorter entries are recorded in History but not exported.")}
            descriptionMode="inline"
          >
            <input
              type="number"
              className="text-input number-field"
              aria-label={text("minWordsLabel", "Minimum word count")}
              min={1}
              max={1000}
              value={settings?.markdown_export_min_words ?? 3}
              onChange={(event) => {
                const words = parseDecimal(event.target.value);
                if (words !== null) void store.updateSetting("markdown_export_min_words", clamp(words, 1, 1000));
              }}
            />
          </SettingRow>
          {toggle(
            "markdown_export_frontmatter",
            true,
            text("frontmatterLabel", "Include YAML frontmatter"),
            text("frontmatterDescription", "Add date, duration, word count, and the Wim Dax history ID."),
          )}
          {toggle(
            "markdown_export_include_rewrite_selection",
            false,
            text("rewritesLabel", "Include selection rewrites"),
            text("rewritesDescription", "Also export entries created by editing selected text."),
          )}
          {toggle(
            "markdown_export_include_failed_paste",
            false,
            text("failedPasteLabel", "Include text that was not delivered"),
            text("failedPasteDescription", "Export recoverable History entries even when paste was skipped or failed."),
          )}
          <p className="markdown-export__note">
            {text(
              "snapshotNote",
              "Export settings are captured with each new History entry. Retrying a failed export uses that saved folder, filename, and format.",
            )}
          </p>
        </>
      )}
    </div>
  );
}
