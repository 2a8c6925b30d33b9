// Provider, base URL, API key and model of the refinement provider.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { RefreshCw } from "lucide-react";
import { Dropdown } from "../../components/Dropdown";
import { IconButton } from "../../components/ActionButton";
import { SettingRow } from "../../components/SettingRow";
import { TextInput } from "../../components/SmallParts";
import { settingsStore, useSettings } from "../../stores/useSettings";
import { openUrl } from "../../utils/openUrl";
import { Notice } from "../Notice";
import { APPLE_UNAVAILABLE, type PostProcessProviderState } from "./providerState";

// Providers whose key page is known.
export const API_KEY_PAGES: Record<string, string> = { modelscope: "https://modelscope.cn/my/myaccesstoken" };

interface Props {
  disabled: boolean;
  state: PostProcessProviderState;
  appleUnavailable: boolean;
  onSelectProvider: (id: string) => void;
}

export function PostProcessingSettingsApi({ disabled, state, appleUnavailable, onSelectProvider }: Props) {
  const { t } = useTranslation();
  return (
    <>
      <SettingRow
        title={t("settings.postProcessing.api.provider.title", { defaultValue: "Provider" })}
        description={t("settings.postProcessing.api.provider.description", {
          defaultValue: "Select an OpenAI-compatible provider.",
        })}
        descriptionMode="inline"
        disabled={disabled}
      >
        <Dropdown
          disabled={disabled}
          selectedValue={state.selected ? state.selectedId : null}
          options={state.offered.map((p) => ({ value: p.id, label: p.label }))}
          onSelect={onSelectProvider}
        />
      </SettingRow>
      {/* A refused choice of Apple keeps the previous provider; the warning says why. */}
      {!state.isApple && appleUnavailable && (
        <Notice variant="warning" contained>
          {t("settings.postProcessing.status.appleUnavailable", { defaultValue: APPLE_UNAVAILABLE })}
        </Notice>
      )}
      {state.isApple ? (
        <Notice variant={appleUnavailable ? "warning" : "info"} contained>
          {appleUnavailable
            ? t("settings.postProcessing.status.appleUnavailable", { defaultValue: APPLE_UNAVAILABLE })
            : t("settings.postProcessing.api.appleIntelligence.description", {
                defaultValue: "Runs fully on-device. No API key or network access is required.",
              })}
        </Notice>
      ) : (
        state.selected && <ProviderFields disabled={disabled} state={state} />
      )}
    </>
  );
}

function ProviderFields({ disabled, state }: { disabled: boolean; state: PostProcessProviderState }) {
  const { t } = useTranslation();
  const { isUpdating } = useSettings();
  const id = state.selectedId;
  const label = state.selected?.label ?? id;
  const keyPage = API_KEY_PAGES[id];
  const fetching = isUpdating(`post_process_models_fetch:${id}`);
  return (
    <>
      {state.isCustom && (
        <BaseUrlField
          disabled={disabled || isUpdating(`post_process_base_url:${id}`)}
          providerId={id}
          stored={state.baseUrl}
        />
      )}
      <SettingRow
        title={t("settings.postProcessing.api.apiKey.title", { defaultValue: "API Key" })}
        description={t("settings.postProcessing.api.apiKey.description", {
          defaultValue: "API key for the selected provider.",
        })}
        descriptionMode="inline"
        disabled={disabled}
      >
        <ApiKeyField
          disabled={disabled || isUpdating(`post_process_api_key:${id}`)}
          providerId={id}
          hasKey={state.hasApiKey}
        />
        <span className="ai-setup__key-status">
          {state.hasApiKey
            ? t("settings.postProcessing.api.apiKey.savedStatus", { defaultValue: "Saved" })
            : state.keyNotRequired
              ? t("settings.postProcessing.api.apiKey.optionalStatus", { defaultValue: "Not required" })
              : t("settings.postProcessing.api.apiKey.missingStatus", { defaultValue: "Missing" })}
        </span>
        {keyPage && (
          <>
            <button
              type="button"
              className="link-button"
              onClick={() =>
                void openUrl(keyPage).catch((error: unknown) =>
                  console.error("Failed to open provider key page:", error),
                )
              }
            >
              {t("settings.postProcessing.api.apiKey.getKeyLink", {
                defaultValue: "Get your {{provider}} API key",
                provider: label,
              })}
            </button>
            <p className="ai-setup__note">
              {t("settings.postProcessing.api.apiKey.accountNote", {
                defaultValue:
                  "Opens {{provider}} in your browser. You may need to create a free account to generate a key.",
                provider: label,
              })}
            </p>
          </>
        )}
      </SettingRow>
      <SettingRow
        title={t("settings.postProcessing.api.model.title", { defaultValue: "Model" })}
        description={
          state.isCustom
            ? t("settings.postProcessing.api.model.descriptionCustom", {
                defaultValue: "Provide the model identifier expected by your custom endpoint.",
              })
            : t("settings.postProcessing.api.model.descriptionDefault", {
                defaultValue: "Choose a model exposed by the selected provider.",
              })
        }
        descriptionMode="inline"
        layout="stacked"
        disabled={disabled}
      >
        <div className="ai-setup__model-row">
          <ModelSelect
            disabled={disabled || isUpdating(`post_process_model:${id}`)}
            options={state.modelOptions}
            value={state.model}
            loading={fetching}
            onChoose={(model) => void settingsStore().updatePostProcessModel(id, model.trim())}
          />
          <IconButton
            aria-label={t("settings.postProcessing.api.model.refreshModels", { defaultValue: "Refresh models" })}
            disabled={disabled || fetching}
            onClick={() => void settingsStore().fetchPostProcessModels(id)}
          >
            <RefreshCw size={14} aria-hidden="true" className={fetching ? "spin" : undefined} />
          </IconButton>
        </div>
      </SettingRow>
    </>
  );
}

function BaseUrlField({ disabled, providerId, stored }: { disabled: boolean; providerId: string; stored: string }) {
  const { t } = useTranslation();
  const [text, setText] = useState(stored);
  useEffect(() => setText(stored), [stored]);
  const commit = () => {
    const next = text.trim();
    if (next && next !== stored) void settingsStore().updatePostProcessBaseUrl(providerId, next);
  };
  return (
    <SettingRow
      title={t("settings.postProcessing.api.baseUrl.title", { defaultValue: "Base URL" })}
      description={t("settings.postProcessing.api.baseUrl.description", {
        defaultValue: "API base URL for the selected provider. Only the custom provider can be edited.",
      })}
      descriptionMode="inline"
      disabled={disabled}
    >
      <TextInput
        className="ai-setup__base-url"
        aria-label={t("settings.postProcessing.api.baseUrl.title", { defaultValue: "Base URL" })}
        placeholder={t("settings.postProcessing.api.baseUrl.placeholder", {
          defaultValue: "https://api.example.com/v1",
        })}
        title={
          disabled
            ? t("settings.postProcessing.api.baseUrl.managed", {
                defaultValue: "Base URL is managed by the selected provider.",
              })
            : undefined
        }
        disabled={disabled}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
      />
    </SettingRow>
  );
}

function ApiKeyField({ disabled, providerId, hasKey }: { disabled: boolean; providerId: string; hasKey: boolean }) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [typed, setTyped] = useState(false);
  useEffect(() => {
    setText("");
    setTyped(false);
  }, [providerId, hasKey]);
  const commit = () => {
    if (!typed) return;
    setTyped(false);
    const key = text.trim();
    if (!key && !hasKey) return;
    void settingsStore().updatePostProcessApiKey(providerId, key);
  };
  return (
    <TextInput
      type="password"
      className="ai-setup__api-key"
      aria-label={t("settings.postProcessing.api.apiKey.title", { defaultValue: "API Key" })}
      placeholder={
        hasKey
          ? t("settings.postProcessing.api.apiKey.savedPlaceholder", {
              defaultValue: "Stored in system keychain. Enter a new value to replace it.",
            })
          : t("settings.postProcessing.api.apiKey.placeholder", { defaultValue: "sk-..." })
      }
      disabled={disabled}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        setTyped(true);
      }}
      onBlur={commit}
    />
  );
}

/** A searchable choice that also takes a typed model id. */
function ModelSelect({
  disabled,
  options,
  value,
  loading,
  onChoose,
}: {
  disabled: boolean;
  options: string[];
  value: string;
  loading: boolean;
  onChoose: (model: string) => void;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  const query = text.trim();
  const shown = options.filter((o) => o.toLowerCase().includes(query.toLowerCase()));
  const typedExtra = query !== "" && !options.includes(query);
  const choose = (model: string) => {
    onChoose(model);
    setText("");
    setOpen(false);
  };
  return (
    <div className="model-select">
      <TextInput
        role="combobox"
        aria-expanded={open}
        aria-label={t("settings.postProcessing.api.model.title", { defaultValue: "Model" })}
        placeholder={
          value ||
          (options.length > 0
            ? t("settings.postProcessing.api.model.placeholderWithOptions", {
                defaultValue: "Search or select a model",
              })
            : t("settings.postProcessing.api.model.placeholderNoOptions", { defaultValue: "Type a model name" }))
        }
        disabled={disabled}
        value={text}
        onFocus={() => setOpen(true)}
        onChange={(e) => {
          setText(e.target.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && typedExtra) choose(query);
          if (e.key === "Escape") setOpen(false);
        }}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
      />
      {loading && <span className="model-select__loading" role="status" aria-label="Loading" />}
      {open && (shown.length > 0 || typedExtra) && (
        <ul role="listbox" className="model-select__list">
          {shown.map((option) => (
            <li
              key={option}
              role="option"
              aria-selected={option === value}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(option)}
            >
              {option}
            </li>
          ))}
          {typedExtra && (
            <li
              role="option"
              aria-selected="false"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => choose(query)}
            >
              Use "{query}"
            </li>
          )}
        </ul>
      )}
    </div>
  );
}
