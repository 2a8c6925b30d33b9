// How dictated and selected text is translated: every choice is one stored key.
import { useTranslation } from "react-i18next";
import { ArrowRight } from "lucide-react";
import type { AppSettings } from "../bindings/types";
import { Dropdown } from "../components/Dropdown";
import { SettingRow } from "../components/SettingRow";
import { SelectionDot } from "../components/SmallParts";
import { RECOGNITION_LANGUAGES, recognitionLanguageName } from "../i18n/recognitionLanguages";
import { OptionCard } from "../settings/OptionCard";
import type { SettingKey } from "../stores/settingsStore";
import { settingsStore, useSettings } from "../stores/useSettings";
import "./refine.css";

type Choice = readonly [value: string, key: string, title: string, description: string];

interface Group {
  key: SettingKey;
  fallback: string;
  textKey: string;
  title: string;
  description: string;
  choices: readonly Choice[];
  columns?: number;
}

const SELECTION: Group = {
  key: "selection_translation_destination_mode",
  fallback: "replace_selection",
  textKey: "selection",
  title: "Selection Translation",
  description: "Choose how highlighted text translation is delivered.",
  choices: [
    ["replace_selection", "replaceSelection", "Replace selection", "Swap highlighted text with the translation."],
    ["preview_then_replace", "previewThenReplace", "Preview first", "Review before replacing selected text."],
  ],
};
const OUTPUT: Group = {
  key: "translation_output_mode",
  fallback: "source",
  textKey: "output",
  title: "Translation Output",
  description:
    "Choose whether dictation stays in the source language, is translated, or shows both source and translation.",
  choices: [
    ["source", "source", "Source only", "Keep dictated text in the detected language."],
    ["translated", "translated", "Translated only", "Paste just the translated result."],
    ["bilingual", "bilingual", "Bilingual", "Show the translation and original together."],
  ],
};
const ROUTE: Group = {
  key: "translation_route_preference",
  fallback: "auto",
  textKey: "route",
  columns: 5,
  title: "Translation Method",
  description: "Automatic works for most people. Choose a specific method only if you need one.",
  choices: [
    ["auto", "auto", "Automatic", "Pick the best available route for this language."],
    ["whisper_english", "whisperEnglish", "Fast on-device", "Use Whisper's local English translation path."],
    ["local_ai", "localAi", "Local AI", "Use an on-device model when configured."],
    ["remote_ai", "remoteAi", "Online AI", "Use the selected cloud provider."],
    ["offline_pack", "offlinePack", "Offline pack", "Use an installed language pack."],
  ],
};
const LAYOUT: Group = {
  key: "translation_bilingual_layout",
  fallback: "translation_then_source",
  textKey: "bilingual",
  columns: 2,
  title: "Bilingual Layout",
  description: "Choose which block appears first when both source and translation are shown.",
  choices: [
    ["translation_then_source", "translationFirst", "Translation first", "Lead with the translated block."],
    ["source_then_translation", "sourceFirst", "Source first", "Lead with the original dictated block."],
  ],
};
const DESTINATION: Group = {
  key: "translation_destination_mode",
  fallback: "paste_in_place",
  textKey: "destination",
  title: "Dictation Destination",
  description: "Choose whether translated dictation pastes directly or opens a preview first.",
  choices: [
    ["paste_in_place", "pasteInPlace", "Paste in place", "Send translated dictation to the focused app."],
    ["preview_then_paste", "previewThenPaste", "Preview first", "Confirm the translation before pasting."],
  ],
};

const TARGET_LANGUAGES = RECOGNITION_LANGUAGES.filter((l) => l.value !== "auto");

function OptionGroup({ group, settings, disabled }: { group: Group; settings: AppSettings; disabled: boolean }) {
  const { t } = useTranslation();
  const { isUpdating } = useSettings();
  const stored = (settings[group.key] as string | undefined) ?? group.fallback;
  const locked = disabled || isUpdating(group.key);
  return (
    <SettingRow
      title={t(`translationSettings.${group.textKey}.groupTitle`, { defaultValue: group.title })}
      description={t(`translationSettings.${group.textKey}.groupDescription`, { defaultValue: group.description })}
      descriptionMode="inline"
      layout="stacked"
      disabled={disabled}
    >
      <div
        className="translation-options"
        style={{ gridTemplateColumns: `repeat(${group.columns ?? group.choices.length}, minmax(0, 1fr))` }}
      >
        {group.choices.map(([value, key, title, description]) => (
          <OptionCard
            key={value}
            selected={stored === value}
            disabled={locked}
            onSelect={() => void settingsStore().updateSetting(group.key, value as never)}
          >
            <span className={`translation-sketch translation-sketch--${value}`} aria-hidden="true" />
            <span className="translation-option__title">
              {t(`translationSettings.${group.textKey}.${key}.title`, { defaultValue: title })}
            </span>
            <span className="translation-option__description">
              {t(`translationSettings.${group.textKey}.${key}.description`, { defaultValue: description })}
            </span>
            <SelectionDot selected={stored === value} />
          </OptionCard>
        ))}
      </div>
    </SettingRow>
  );
}

function TargetLanguage({ settings, disabled }: { settings: AppSettings; disabled: boolean }) {
  const { t, i18n } = useTranslation();
  const { isUpdating } = useSettings();
  const stored = settings.translation_target_language ?? "en";
  const language = i18n.language || "en";
  const chosen = TARGET_LANGUAGES.find((l) => l.value === stored) ?? TARGET_LANGUAGES.find((l) => l.value === "en")!;
  return (
    <SettingRow
      title={t("translationSettings.target.title", { defaultValue: "Target Language" })}
      description={t("translationSettings.target.description", {
        defaultValue: "Choose the language Wim Dax should translate into.",
      })}
      descriptionMode="inline"
      layout="stacked"
      disabled={disabled}
    >
      <div className="translation-target">
        <div className="translation-target__card">
          <strong data-testid="translation-target-name">{recognitionLanguageName(chosen, language)}</strong>
          <span>
            {t("translationSettings.target.detectedSource", { defaultValue: "Detected source" })}{" "}
            <ArrowRight size={12} aria-hidden="true" />{" "}
            {t("translationSettings.target.targetOutput", { defaultValue: "Target output" })}
          </span>
        </div>
        <Dropdown
          ariaLabel={t("translationSettings.target.title", { defaultValue: "Target Language" })}
          disabled={disabled || isUpdating("translation_target_language")}
          selectedValue={stored}
          options={TARGET_LANGUAGES.map((l) => ({ value: l.value, label: recognitionLanguageName(l, language) }))}
          onSelect={(value) => void settingsStore().updateSetting("translation_target_language", value)}
        />
      </div>
    </SettingRow>
  );
}

export function TranslationSection() {
  const { t } = useTranslation();
  const { settings } = useSettings();
  if (!settings) return null;
  const output = settings.translation_output_mode ?? "source";
  const sourceOnly = output === "source";
  return (
    <div className="settings-section translation-section">
      <header className="refine-section__header">
        <h2>{t("appSections.sections.translationTitle", { defaultValue: "Translation" })}</h2>
        <p>
          {t("appSections.sections.translationDescription", {
            defaultValue: "Set the target language and choose how translated dictation should be processed.",
          })}
        </p>
      </header>
      <OptionGroup group={SELECTION} settings={settings} disabled={false} />
      <OptionGroup group={OUTPUT} settings={settings} disabled={false} />
      <TargetLanguage settings={settings} disabled={sourceOnly} />
      <OptionGroup group={ROUTE} settings={settings} disabled={sourceOnly} />
      {output === "bilingual" && <OptionGroup group={LAYOUT} settings={settings} disabled={false} />}
      <OptionGroup group={DESTINATION} settings={settings} disabled={sourceOnly} />
    </div>
  );
}
