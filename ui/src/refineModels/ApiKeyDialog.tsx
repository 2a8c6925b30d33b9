// Asks for the API key a cloud refine model needs.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { RefineModelDescriptor } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { TextInput } from "../components/SmallParts";
import { API_KEY_PAGES } from "../settings/ai/PostProcessingSettingsApi";
import { openUrl } from "../utils/openUrl";

interface Props {
  model: RefineModelDescriptor;
  onClose: () => void;
  onSaved: (message: string) => Promise<void>;
}

export function ApiKeyDialog({ model, onClose, onSaved }: Props) {
  const { t } = useTranslation();
  const [key, setKey] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const providerId = model.runtime_provider_id;
  const provider = model.runtime_label.replace(/ runtime$/, "");
  const close = () => !saving && onClose();
  const save = async () => {
    if (!key.trim())
      return setError(t("settings.refineModels.apiKey.empty", { defaultValue: "Paste an API key before saving." }));
    setSaving(true);
    setError(null);
    try {
      const result = await commands.changePostProcessApiKeySetting(providerId, key.trim());
      if (result.status === "error") return setError(String(result.error));
      onClose();
      await onSaved(t("settings.refineModels.apiKey.saved", { defaultValue: "{{provider}} API key saved.", provider }));
    } catch (thrown) {
      setError(
        thrown instanceof Error && thrown.message
          ? thrown.message
          : t("settings.refineModels.apiKey.failed", { defaultValue: "Failed to save API key." }),
      );
    } finally {
      setSaving(false);
    }
  };
  const page = API_KEY_PAGES[providerId];
  const title = t("settings.refineModels.apiKey.title", { defaultValue: "Add {{provider}} API key", provider });
  return (
    <ModalFrame
      label={title}
      className="phrase-key-dialog"
      initialFocus="input"
      onEscape={close}
      escapeDisabled={saving}
      onBackdrop={close}
    >
      <h3>{title}</h3>
      <p>
        {t("settings.refineModels.apiKey.description", {
          defaultValue: "{{modelTitle}} needs a {{provider}} API key before Wim Dax can use this cloud model.",
          modelTitle: model.title,
          provider,
        })}
      </p>
      <TextInput
        type="password"
        aria-label={t("settings.refineModels.apiKey.label", { defaultValue: "API key" })}
        placeholder={t("settings.refineModels.apiKey.placeholder", { defaultValue: "Paste API key" })}
        value={key}
        onChange={(e) => setKey(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && key.trim() && void save()}
      />
      <p className="ai-setup__note">
        {t("settings.refineModels.apiKey.note", {
          defaultValue: "The key is stored in the system credential store and is not shown again after saving.",
        })}
      </p>
      {page && (
        <>
          <button
            type="button"
            className="link-button"
            onClick={() =>
              void openUrl(page).catch((e: unknown) => console.error("Failed to open provider key page:", e))
            }
          >
            {t("settings.postProcessing.api.apiKey.getKeyLink", {
              defaultValue: "Get your {{provider}} API key",
              provider,
            })}
          </button>
          <p className="ai-setup__note">
            {t("settings.postProcessing.api.apiKey.accountNote", {
              defaultValue:
                "Opens {{provider}} in your browser. You may need to create a free account to generate a key.",
              provider,
            })}
          </p>
        </>
      )}
      {error && (
        <p role="alert" className="phrase-key-dialog__error">
          {error}
        </p>
      )}
      <div className="phrase-key-dialog__actions">
        <ActionButton variant="secondary" disabled={saving} onClick={close}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={saving} onClick={() => void save()}>
          {t("settings.refineModels.apiKey.save", { defaultValue: "Save key" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}
