// Refinement of dictated text: on or off, how much, which provider and prompt, and a try-out.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { PostProcessCleanupLevel } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow, SettingsGroup } from "../../components/SettingRow";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { Notice } from "../Notice";
import { SettingToggle } from "../SettingToggle";
import { PostProcessingSettingsApi } from "./PostProcessingSettingsApi";
import { PostProcessingSettingsPrompts } from "./PostProcessingSettingsPrompts";
import { PostProcessPreview } from "./PostProcessPreview";
import { canFetchModels, providerState, readinessBanner } from "./providerState";

const LEVELS: readonly [PostProcessCleanupLevel, string][] = [
  ["raw", "Raw: paste exact transcript"],
  ["light", "Light: fix fillers and grammar"],
  ["medium", "Medium: improve clarity and concision"],
  ["high", "High: rewrite for brevity and polish"],
];

export function RefinementSetupPanel({ omitLocalPrivacy = false }: { omitLocalPrivacy?: boolean }) {
  const { t } = useTranslation();
  const { settings, postProcessModelOptions, isUpdating } = useSettings();
  const [appleUnavailable, setAppleUnavailable] = useState(false);
  const ollamaFetched = useRef(false);
  const state = providerState(settings ?? {}, postProcessModelOptions);
  const enabled = settings?.post_process_enabled ?? false;
  const disabled = !enabled;

  // The Apple check follows the selection; a late answer for an earlier selection is dropped.
  const checkSeq = useRef(0);
  useEffect(() => {
    const seq = ++checkSeq.current;
    if (!state.isApple) return setAppleUnavailable(false);
    void commands.checkAppleIntelligenceAvailable().then(
      (available) => seq === checkSeq.current && setAppleUnavailable(!available),
      () => seq === checkSeq.current && setAppleUnavailable(true),
    );
  }, [state.isApple]);

  // Ollama lists its models once per panel; a stored model it does not have is cleared.
  const ollamaFetching = isUpdating("post_process_models_fetch:ollama");
  const ollamaList = postProcessModelOptions.ollama;
  useEffect(() => {
    if (state.selectedId !== "ollama" || ollamaFetched.current) return;
    ollamaFetched.current = true;
    void settingsStore().fetchPostProcessModels("ollama");
  }, [state.selectedId]);
  // Each fetched list clears at most once, so a refresh that still shows the old model cannot loop.
  const clearedFor = useRef<string[] | null>(null);
  useEffect(() => {
    if (state.selectedId !== "ollama" || !ollamaList || ollamaFetching || clearedFor.current === ollamaList) return;
    const model = state.model.trim();
    if (!model || ollamaList.map((m) => m.trim()).includes(model)) return;
    clearedFor.current = ollamaList;
    void settingsStore().updatePostProcessModel("ollama", "");
  }, [state.selectedId, ollamaList, ollamaFetching, state.model]);

  const selectProvider = async (id: string) => {
    setAppleUnavailable(false);
    if (id === state.selectedId) return;
    const provider = state.offered.find((p) => p.id === id);
    if (!provider) return;
    if (id === "apple_intelligence") {
      const available = await commands.checkAppleIntelligenceAvailable().catch(() => false);
      if (!available) return setAppleUnavailable(true);
    }
    await settingsStore().setPostProcessProvider(id);
    const hasKey = settingsStore().getSnapshot().settings?.post_process_api_key_status?.[id] ?? false;
    if (canFetchModels(provider, hasKey)) void settingsStore().fetchPostProcessModels(id);
  };

  if (!settings) return null;
  const banner = readinessBanner(settings, state);
  const adaptive = settings.adaptive_selection_rewrite_enabled ?? false;
  return (
    <div className="refinement-panel">
      <SettingsGroup title={t("settings.postProcessing.sections.setup.title", { defaultValue: "Setup" })}>
        <SettingToggle
          settingKey="post_process_enabled"
          descriptionMode="inline"
          label={["settings.debug.postProcessingToggle.label", "Post Processing"]}
          description={[
            "settings.debug.postProcessingToggle.description",
            "Enable AI-powered text refinement after transcription",
          ]}
        />
        {/* The shell reads the selection through the accessibility bus here too. */}
        <SettingToggle
          settingKey="adaptive_selection_rewrite_enabled"
          descriptionMode="inline"
          disabled={disabled}
          label={["settings.postProcessing.adaptiveSelection.label", "Edit selected text with the main shortcut"]}
          description={[
            "settings.postProcessing.adaptiveSelection.descriptionLinux",
            "Reads the selection on this computer without sending Copy. Selected text becomes the source and your speech becomes the edit instruction. Unsupported text fields stop safely without pasting; use the dedicated selection-edit shortcut there.",
          ]}
        />
        {adaptive && !state.isLocal && (
          <SettingToggle
            settingKey="cloud_selection_rewrite_allowed"
            descriptionMode="inline"
            disabled={disabled || (settings.local_privacy_mode ?? false)}
            label={[
              "settings.postProcessing.adaptiveSelection.cloudLabel",
              "Allow selected text to use this cloud provider",
            ]}
            description={[
              "settings.postProcessing.adaptiveSelection.cloudDescription",
              "Off by default. When off, the main shortcut dictates normally instead of sending selected text to a remote provider. The dedicated selection-edit shortcut remains explicit.",
            ]}
          />
        )}
        <SettingRow
          title={t("settings.postProcessing.cleanupLevel.title", { defaultValue: "Cleanup level" })}
          description={t("settings.postProcessing.cleanupLevel.description", {
            defaultValue:
              "Choose how much Wim Dax edits each dictation before paste. Dictation Modes can override this per app or website.",
          })}
          descriptionMode="inline"
          disabled={disabled}
        >
          <Dropdown
            disabled={disabled || isUpdating("post_process_cleanup_level")}
            selectedValue={settings.post_process_cleanup_level ?? "light"}
            options={LEVELS.map(([value, label]) => ({
              value,
              label: t(`settings.postProcessing.cleanupLevel.${value}`, { defaultValue: label }),
            }))}
            onSelect={(value) =>
              void settingsStore().updateSetting("post_process_cleanup_level", value as PostProcessCleanupLevel)
            }
          />
        </SettingRow>
        {!omitLocalPrivacy && (
          <>
            <SettingToggle
              settingKey="local_privacy_mode"
              descriptionMode="inline"
              label={["settings.postProcessing.localPrivacy.label", "Local Privacy Mode"]}
              description={[
                "settings.postProcessing.localPrivacy.description",
                "Force all post-processing to run on-device only. Cloud providers will be disabled while this is on.",
              ]}
            />
            {settings.local_privacy_mode && (
              <Notice variant="info" contained>
                {t("settings.postProcessing.localPrivacy.cloudDisabled", {
                  defaultValue: "Cloud post-processing providers are disabled while Local Privacy Mode is enabled.",
                })}
              </Notice>
            )}
          </>
        )}
        <PostProcessingSettingsApi
          disabled={disabled}
          state={state}
          appleUnavailable={appleUnavailable}
          onSelectProvider={(id) => void selectProvider(id)}
        />
      </SettingsGroup>
      {banner && (
        <div data-testid="refinement-banner">
          <Notice variant={banner.variant}>
            {t(banner.key, { defaultValue: banner.text })}
            {banner.lines?.map((line) => (
              <span key={line.key} className="refinement-panel__line">
                {"\u2022 "}
                {t(line.key, { defaultValue: line.text })}
              </span>
            ))}
          </Notice>
        </div>
      )}
      <SettingsGroup title={t("settings.postProcessing.sections.review.title", { defaultValue: "Paste Review" })}>
        <SettingToggle
          settingKey="show_preview_before_paste"
          descriptionMode="inline"
          label={["settings.postProcessing.review.toggle.label", "Review polished text before paste"]}
          description={[
            "settings.postProcessing.review.toggle.description",
            "Show the final post-processed text in a review window so you can edit or cancel it before pasting.",
          ]}
        />
      </SettingsGroup>
      {state.isApple ? (
        <SettingsGroup
          title={t("settings.postProcessing.sections.appleCleanup.title", { defaultValue: "Apple Cleanup" })}
        >
          <Notice variant="info" contained>
            {t("settings.postProcessing.apple.description", {
              defaultValue:
                "Use Apple Intelligence to polish transcriptions locally after speech recognition completes.",
            })}
          </Notice>
          <SettingToggle
            settingKey="fallback_to_raw_on_failure"
            defaultValue
            descriptionMode="inline"
            label={["settings.postProcessing.apple.fallback.label", "Fallback to normalized text on failure"]}
            description={[
              "settings.postProcessing.apple.fallback.description",
              "If Apple Intelligence fails or is unavailable, use the dictionary-normalized transcript instead of the raw result.",
            ]}
          />
        </SettingsGroup>
      ) : (
        <SettingsGroup title={t("settings.postProcessing.sections.prompting.title", { defaultValue: "Prompting" })}>
          <PostProcessingSettingsPrompts disabled={disabled} />
        </SettingsGroup>
      )}
      <SettingsGroup>
        <PostProcessPreview disabled={disabled} blocked={state.isApple && appleUnavailable} />
      </SettingsGroup>
    </div>
  );
}
