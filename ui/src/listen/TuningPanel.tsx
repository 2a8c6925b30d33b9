// The model's generation controls for the draft voice, grouped, with its preview and reset.
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { SliderRow } from "../components/SliderRow";
import type { VoiceTuning } from "../voices/voiceTypes";
import { usePreviewPill } from "./MyVoicesList";
import type { WorkspaceModel } from "./speechWorkspace";
import {
  controlDefault,
  controlsForModel,
  formatControlValue,
  rangeHint,
  readControl,
  sliderGroups,
  writeControl,
} from "./voiceControls";

const GROUP_KEYS = {
  Delivery: "delivery",
  Style: "style",
  Sampler: "sampler",
  Guidance: "guidance",
  Advanced: "advanced",
} as const;

interface TuningPanelProps {
  model: WorkspaceModel | null;
  tuning: VoiceTuning;
  voiceLabel: string;
  gradient: string;
  previewing: boolean;
  disabled: boolean;
  onChange: (change: Partial<VoiceTuning>) => void;
  onReset: () => void;
  onPreview: () => void;
}

export function TuningPanel({
  model,
  tuning,
  voiceLabel,
  gradient,
  previewing,
  disabled,
  onChange,
  onReset,
  onPreview,
}: TuningPanelProps) {
  const { t } = useTranslation();
  const pill = usePreviewPill(previewing);
  const groups = sliderGroups(model);
  const styleNotes = controlsForModel(model).some((c) => c.id === "style_instructions");
  const hint = (text: string) => t(`listen.tuning.hints.${text.replace(/[^A-Za-z]/g, "")}`, { defaultValue: text });
  return (
    <section className="listen-card tuning-panel" aria-label={t("listen.tuning.title", { defaultValue: "Tuning" })}>
      <header className="tuning-panel__head">
        <button
          type="button"
          className="tuning-panel__preview"
          style={{ background: gradient }}
          aria-label={
            previewing
              ? t("listen.tuning.stopPreview", { defaultValue: "Stop tuning preview" })
              : t("listen.tuning.preview", { defaultValue: "Preview current tuning" })
          }
          onClick={onPreview}
        />
        <h3
          title={t("listen.tuning.appliesTo", {
            defaultValue: "Tuning applies to {{model}}",
            model: model?.label ?? "",
          })}
        >
          {voiceLabel}
        </h3>
        {pill && <span className="my-voices__pill">{pill}</span>}
        <ActionButton
          variant="secondary"
          size="sm"
          title={t("listen.tuning.resetAllDetail", { defaultValue: "Reset every parameter to its default value" })}
          onClick={onReset}
        >
          {t("listen.tuning.resetAll", { defaultValue: "Reset all" })}
        </ActionButton>
      </header>
      {groups.map((group) => (
        <div key={group.name} className="tuning-panel__group" role="group" aria-label={group.name}>
          <h4>
            {t(`listen.tuning.groups.${GROUP_KEYS[group.name]}`, { defaultValue: group.name })}{" "}
            <span className="listen-note">{group.controls.length}</span>
          </h4>
          <div className="tuning-panel__grid">
            {group.controls.map((control) => {
              const ends = rangeHint(control);
              return (
                <fieldset
                  key={control.id}
                  disabled={disabled}
                  title={
                    control.description ||
                    t("listen.tuning.modelSpecific", { defaultValue: "Model-specific generation control." })
                  }
                >
                  <SliderRow
                    layout="compact"
                    label={control.label}
                    min={control.min ?? 0}
                    max={control.max ?? 1}
                    step={control.step ?? 0.01}
                    value={readControl(tuning, control)}
                    defaultValue={controlDefault(control)}
                    formatValue={(value) => formatControlValue(control, value)}
                    rangeHint={ends ? { left: hint(ends[0]), right: hint(ends[1]) } : undefined}
                    onChange={(value) => onChange(writeControl(control, value))}
                  />
                </fieldset>
              );
            })}
          </div>
        </div>
      ))}
      {styleNotes && (
        <label className="listen-field">
          {t("listen.tuning.styleNotes", { defaultValue: "Style notes" })}
          <textarea
            style={{ minHeight: 84 }}
            disabled={disabled}
            placeholder={t("listen.tuning.styleNotesPlaceholder", {
              defaultValue: "Warm, calm, confident, closer to a product demo than a podcast host.",
            })}
            value={tuning.style_instructions ?? ""}
            onChange={(event) =>
              onChange({ style_instructions: event.target.value === "" ? null : event.target.value })
            }
          />
        </label>
      )}
      {groups.length === 0 && !styleNotes && (
        <p className="listen-note">
          {t("listen.tuning.none", {
            defaultValue: "No verified generation controls are available for this model in Wim Dax yet.",
          })}
        </p>
      )}
    </section>
  );
}
