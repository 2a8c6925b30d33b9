// Tries the current refinement on sample text without recording.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { PostProcessResult } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { TextArea } from "../../components/SmallParts";
import { settingsStore, useSetting } from "../../stores/useSettings";
import { Notice } from "../Notice";

export function PostProcessPreview({ disabled, blocked }: { disabled: boolean; blocked: boolean }) {
  const { t } = useTranslation();
  const rules = useSetting("write_rules") ?? [];
  const [sample, setSample] = useState("");
  const [app, setApp] = useState("none");
  const [result, setResult] = useState<PostProcessResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const locked = disabled || blocked || running;
  const appOptions = [
    { value: "none", label: t("settings.postProcessing.preview.previewApp.none", { defaultValue: "No app override" }) },
    ...rules.flatMap((rule) => rule.matchers.bundle_ids.map((id) => ({ value: id, label: rule.name || id }))),
  ].filter((option, index, all) => all.findIndex((o) => o.value === option.value) === index);

  const run = async () => {
    setError(null);
    setRunning(true);
    try {
      setResult(await settingsStore().previewPostProcessText(sample, app === "none" ? null : app));
    } catch (thrown) {
      setResult(null);
      const message = thrown instanceof Error ? thrown.message : typeof thrown === "string" ? thrown : "";
      setError(
        message ||
          t("settings.postProcessing.preview.errors.generic", {
            defaultValue: "Unable to preview post-processing right now.",
          }),
      );
    } finally {
      setRunning(false);
    }
  };
  const yesNo = (value: boolean | undefined) =>
    value ? t("common.yes", { defaultValue: "Yes" }) : t("common.no", { defaultValue: "No" });
  const context = result?.active_app_context;
  return (
    <SettingRow
      title={t("settings.postProcessing.sections.preview.title", { defaultValue: "Try It" })}
      description={t("settings.postProcessing.preview.testInput.description", {
        defaultValue:
          "Run the current Apple Intelligence configuration against sample text without starting a recording.",
      })}
      layout="stacked"
    >
      {disabled && (
        <Notice variant="warning" contained>
          {t("settings.postProcessing.preview.disabledMessage", {
            defaultValue: "Turn on Post Process to try previewing polished output.",
          })}
        </Notice>
      )}
      <label className="ai-setup__preview-app">
        {t("settings.postProcessing.preview.previewApp.label", { defaultValue: "Preview as app" })}
        <Dropdown disabled={locked} selectedValue={app} options={appOptions} onSelect={setApp} />
      </label>
      <div className="ai-setup__preview">
        <label>
          {t("settings.postProcessing.preview.testInput.title", { defaultValue: "Try sample text" })}
          <TextArea
            disabled={locked}
            placeholder={t("settings.postProcessing.preview.testInput.placeholder", {
              defaultValue: "Paste or type sample transcript text here",
            })}
            value={sample}
            onChange={(e) => setSample(e.target.value)}
          />
        </label>
        <label>
          {t("settings.postProcessing.preview.outputLabel", { defaultValue: "Preview result" })}
          <TextArea readOnly value={result?.final_text ?? ""} />
        </label>
      </div>
      <ActionButton disabled={locked || !sample.trim()} onClick={() => void run()}>
        {running
          ? t("settings.postProcessing.preview.runLoading", { defaultValue: "Previewing..." })
          : t("settings.postProcessing.preview.run", { defaultValue: "Preview output" })}
      </ActionButton>
      {error && <Notice variant="error">{error}</Notice>}
      {result && (
        <div className="ai-setup__preview-details" data-testid="preview-details">
          {result.dictionary_hits.length > 0 && (
            <p>
              {t("settings.postProcessing.preview.dictionaryHits", {
                defaultValue: "Dictionary hits: {{hits}}",
                hits: result.dictionary_hits.join(", "),
              })}
            </p>
          )}
          {context && (
            <p>
              {t("settings.postProcessing.preview.appContext", {
                defaultValue: "App context: {{app}}. Applied tone: {{tone}}.",
                app: context.localized_name || context.bundle_id,
                tone:
                  result.applied_tone_id ||
                  t("settings.postProcessing.preview.previewApp.none", { defaultValue: "No app override" }),
              })}
            </p>
          )}
          <p>
            {t("settings.postProcessing.preview.editSummary", {
              defaultValue: "Bullets added: {{bullets}}. Paragraphs added: {{paragraphs}}.",
              bullets: yesNo(result.edits?.added_bullets),
              paragraphs: yesNo(result.edits?.added_paragraphs),
            })}
          </p>
        </div>
      )}
    </SettingRow>
  );
}
