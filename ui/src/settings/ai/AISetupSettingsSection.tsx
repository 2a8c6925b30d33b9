// Models & AI: refinement setup, the translation provider and links to the model catalogues.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, Cpu } from "lucide-react";
import { ActionButton } from "../../components/ActionButton";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow, SettingsGroup } from "../../components/SettingRow";
import { TextInput } from "../../components/SmallParts";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { openModelHubAt } from "../../utils/modelHub";
import { CardGrid, LinkCard } from "../Cards";
import { navigateTo } from "../navigate";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { isLocalRoute, uniqueTrimmed } from "./providerState";
import { RefineModelsSection } from "../../refineModels/RefineModelsSection";
import { RefinementSetupPanel } from "./RefinementSetupPanel";
import "./aiSetup.css";

function TranslationProviderOverride() {
  const { t } = useTranslation();
  const { settings, postProcessModelOptions } = useSettings();
  const providers = settings?.post_process_providers ?? [];
  const providerId = settings?.translation_provider_id ?? "";
  const models = settings?.translation_model_ids ?? {};
  const stored = models[providerId] ?? "";
  const [typed, setTyped] = useState(stored);
  useEffect(() => setTyped(stored), [stored]);
  const apple = providerId === "apple_intelligence";
  const choices = uniqueTrimmed([...(postProcessModelOptions[providerId] ?? []), stored]);
  const rowDisabled = !providerId || apple;
  return (
    <SettingsGroup
      title={t("appSections.groups.translationProviderOverride", { defaultValue: "Translation provider override" })}
    >
      <SettingRow
        title={t("appSections.translationProvider.title", { defaultValue: "Translation provider" })}
        description={t("appSections.translationProvider.description", {
          defaultValue: "Choose which provider handles translation when Wim Dax uses AI-assisted translation routes.",
        })}
      >
        <Dropdown
          ariaLabel={t("appSections.translationProvider.title", { defaultValue: "Translation provider" })}
          placeholder={t("settings.translation.providerPlaceholder", { defaultValue: "Choose a provider" })}
          selectedValue={providerId || null}
          options={providers.map((p) => ({ value: p.id, label: p.label }))}
          onSelect={(id) => {
            void settingsStore().updateSetting("translation_provider_id", id);
            void settingsStore().fetchPostProcessModels(id);
          }}
        />
      </SettingRow>
      <SettingRow
        title={t("appSections.translationProvider.modelTitle", { defaultValue: "Translation model" })}
        description={t("appSections.translationProvider.modelDescription", {
          defaultValue:
            "Pick a provider-specific translation model. This uses the same provider catalog as cleanup and rewrite setup.",
        })}
        layout="stacked"
        disabled={rowDisabled}
      >
        {apple ? (
          <p className="ai-setup__hint">
            {t("appSections.translationProvider.appleNotice", {
              defaultValue: "Apple Intelligence does not need a separate model override here.",
            })}
          </p>
        ) : (
          <div className="ai-setup__translation-model">
            {choices.length > 0 && (
              <Dropdown
                ariaLabel={t("appSections.translationProvider.modelTitle", { defaultValue: "Translation model" })}
                disabled={rowDisabled}
                placeholder={t("settings.translation.modelPlaceholder", { defaultValue: "Choose or type a model" })}
                selectedValue={typed || null}
                options={choices.map((m) => ({ value: m, label: m }))}
                onRefresh={() => providerId && void settingsStore().fetchPostProcessModels(providerId)}
                onSelect={setTyped}
              />
            )}
            <TextInput
              aria-label={t("settings.translation.customModelPlaceholder", {
                defaultValue: "Type a custom translation model id",
              })}
              placeholder={t("settings.translation.customModelPlaceholder", {
                defaultValue: "Type a custom translation model id",
              })}
              disabled={rowDisabled}
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
            />
            <ActionButton
              size="sm"
              disabled={rowDisabled}
              onClick={() =>
                void settingsStore().updateSetting("translation_model_ids", { ...models, [providerId]: typed.trim() })
              }
            >
              {t("appSections.common.saveModel", { defaultValue: "Save model" })}
            </ActionButton>
          </div>
        )}
      </SettingRow>
      <SettingToggle
        settingKey="translation_translate_snippets"
        label={["appSections.translationProvider.translatePhraseKeysLabel", "Translate phrase keys"]}
        description={[
          "appSections.translationProvider.translatePhraseKeysDescription",
          "Apply translation rules to phrase-key expansions when they are inserted into translated output.",
        ]}
      />
    </SettingsGroup>
  );
}

export function AISetupSettingsSection() {
  const { t } = useTranslation();
  const { settings } = useSettings();
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const local = isLocalRoute(settings ?? {});
  const providerId = settings?.post_process_provider_id ?? "";
  const cleanup = (settings?.post_process_providers ?? []).find((p) => p.id === providerId)?.label ?? "—";
  return (
    <div className="settings-section ai-setup">
      <SectionHeader
        icon={<Cpu size={14} aria-hidden="true" />}
        tone="accent"
        eyebrow={t("appSections.hero.models.eyebrow", { defaultValue: "Intelligence" })}
        title={t("appSections.hero.models.title", { defaultValue: "Models & AI" })}
        description={t("appSections.hero.models.description", {
          defaultValue: "Choose providers, route requests, and decide what runs on this device versus in the cloud.",
        })}
        stats={[
          { label: t("appSections.models.cleanupLabel", { defaultValue: "Cleanup" }), value: cleanup },
          {
            label: t("appSections.models.routeLabel", { defaultValue: "Route" }),
            value: local
              ? t("appSections.models.routeLocal", { defaultValue: "Local" })
              : t("appSections.models.routeCloud", { defaultValue: "Cloud" }),
          },
        ]}
        illustration={
          <HeaderIllustration>
            <p>{t("appSections.models.routeTitle", { defaultValue: "Provider routing" })}</p>
            <p className={local ? "ai-setup__route ai-setup__route--local" : "ai-setup__route"}>
              {local && <Check size={12} aria-hidden="true" />}{" "}
              {t("appSections.models.localRouteHeading", { defaultValue: "Local-first" })}
            </p>
            <p className={local ? "ai-setup__route" : "ai-setup__route ai-setup__route--cloud"}>
              {!local && <Check size={12} aria-hidden="true" />}{" "}
              {t("appSections.models.cloudRouteHeading", { defaultValue: "Cloud assist" })}
            </p>
          </HeaderIllustration>
        }
      />
      <RefinementSetupPanel omitLocalPrivacy />
      <TranslationProviderOverride />
      <CardGrid
        columns={2}
        title={t("appSections.models.managementTitle", { defaultValue: "Manage models from these views" })}
        description={t("appSections.models.managementSubtitle", {
          defaultValue:
            "Settings only carries provider routing. Browse, download, and swap individual models in the dedicated catalogs.",
        })}
      >
        <LinkCard
          title={t("appSections.cross.speechModels.title", { defaultValue: "Browse speech models" })}
          description={t("appSections.cross.speechModels.description", {
            defaultValue: "Download, swap, and manage Whisper/Parakeet builds",
          })}
          destination={t("appSections.cross.speechModels.destination", { defaultValue: "Dictate" })}
          onClick={() => void openModelHubAt("stt")}
        />
        <LinkCard
          title={t("appSections.cross.refineModels.title", { defaultValue: "Browse refine models" })}
          description={t("appSections.cross.refineModels.description", {
            defaultValue: "Cleanup, translate, and rewrite providers",
          })}
          destination={t("appSections.cross.refineModels.destination", { defaultValue: "Refine" })}
          onClick={() => void openModelHubAt("llm")}
        />
        <LinkCard
          title={t("appSections.cross.translation.title", { defaultValue: "Translation" })}
          description={t("appSections.cross.translation.description", {
            defaultValue: "Set target language and rules",
          })}
          destination={t("appSections.cross.translation.destination", { defaultValue: "Refine" })}
          onClick={() => navigateTo("refine", "translation")}
        />
        <LinkCard
          title={t("appSections.models.fileTranscriptionTitle", { defaultValue: "File Transcription" })}
          description={t("appSections.models.fileTranscriptionDetail", {
            defaultValue: "Drop in audio or video to transcribe, clean noise, or both",
          })}
          destination={t("appSections.cross.speechModels.destination", { defaultValue: "Dictate" })}
          onClick={() => navigateTo("dictate", "file-transcription")}
        />
      </CardGrid>
      <section className="ai-setup__advanced">
        <button
          type="button"
          className="ai-setup__advanced-toggle"
          aria-expanded={advancedOpen}
          onClick={() => setAdvancedOpen((o) => !o)}
        >
          {t("appSections.models.advancedEvaluationTitle", { defaultValue: "Refine model evaluation (advanced)" })}
        </button>
        {advancedOpen && <RefineModelsSection showEvaluationPanel={false} hubFilterLabels={false} />}
      </section>
    </div>
  );
}
