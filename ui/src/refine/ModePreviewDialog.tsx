// Runs a sample sentence through one mode's cleanup, as live dictation would.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { PostProcessResult, WriteRule } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { TextArea } from "../components/SmallParts";
import { patternWithCount } from "./writeRules";

export const SAMPLE_DICTATION =
  "um so basically can you make this shorter, just a quick follow up note that I'll send the report tomorrow morning";

interface Props {
  rule: WriteRule;
  appName: (id: string) => string;
  sample: string;
  onSample: (text: string) => void;
  onClose: () => void;
}

export function ModePreviewDialog({ rule, appName, sample, onSample, onClose }: Props) {
  const { t } = useTranslation();
  const [result, setResult] = useState<PostProcessResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
  const target =
    patterns.length > 0
      ? patternWithCount(patterns)
      : apps.length === 1
        ? appName(apps[0])
        : apps.length > 1
          ? t("refine.writeRules.preview.anyOfApps", { defaultValue: "any of its {{count}} apps", count: apps.length })
          : t("refine.writeRules.preview.anyApp", { defaultValue: "any app" });

  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      const answer = await commands.previewWriteRuleText(rule.id, sample);
      if (answer.status === "error")
        setError(
          String(answer.error) ||
            t("refine.writeRules.preview.failed", { defaultValue: "Could not preview this mode." }),
        );
      else setResult(answer.data);
    } catch (thrown) {
      setError(
        thrown instanceof Error && thrown.message
          ? thrown.message
          : t("refine.writeRules.preview.failed", { defaultValue: "Could not preview this mode." }),
      );
    } finally {
      setRunning(false);
    }
  };
  const unchanged = result && result.final_text === sample.trim() && result.dictionary_hits.length === 0;
  return (
    <ModalFrame
      label={t("refine.writeRules.preview.title", { defaultValue: "Preview mode" })}
      className="mode-preview"
      initialFocus="textarea"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h3>{t("refine.writeRules.preview.title", { defaultValue: "Preview mode" })}</h3>
      <p>
        {t("refine.writeRules.preview.description", {
          defaultValue:
            "This previews text cleanup for {{name}}. Live dictation still applies the mode automatically when {{target}} is focused.",
          name: rule.name,
          target,
        })}
      </p>
      {patterns.length > 0 && (
        <p className="mode-preview__note">
          {t("refine.writeRules.preview.urlNote", {
            defaultValue:
              "This preview forces the selected website mode. In live dictation, open {{target}}, focus a text field, then use your dictation shortcut.",
            target,
          })}
        </p>
      )}
      <label>
        {t("refine.writeRules.preview.sample", { defaultValue: "Sample dictation" })}
        <TextArea rows={3} value={sample} onChange={(e) => onSample(e.target.value)} />
      </label>
      <label>
        {t("refine.writeRules.preview.output", { defaultValue: "Mode output" })}
        <TextArea
          rows={3}
          readOnly
          value={result?.final_text ?? ""}
          placeholder={t("refine.writeRules.preview.outputPlaceholder", {
            defaultValue: "The cleaned-up text appears here.",
          })}
        />
      </label>
      {error && (
        <p role="alert" className="mode-editor__error">
          {error}
        </p>
      )}
      {unchanged && (
        <p className="mode-preview__note">
          {t("refine.writeRules.preview.unchanged", {
            defaultValue:
              "Preview completed with unchanged text. That can happen when the sample is already clean or cleanup is not configured; live dictation still uses this mode's app, model, tone, and output settings.",
          })}
        </p>
      )}
      {result?.applied_tone_id && (
        <p className="mode-preview__note">
          {t("refine.writeRules.preview.appliedTone", {
            defaultValue: "Applied tone: {{tone}}",
            tone: result.applied_tone_id,
          })}
        </p>
      )}
      <div className="mode-editor__actions">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.close", { defaultValue: "Close" })}
        </ActionButton>
        <ActionButton disabled={running || !sample.trim()} onClick={() => void run()}>
          {running
            ? t("refine.writeRules.preview.running", { defaultValue: "Previewing…" })
            : t("refine.writeRules.preview.run", { defaultValue: "Run preview" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}
