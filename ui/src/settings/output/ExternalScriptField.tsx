import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { TextInput } from "../../components/SmallParts";
import { dataOf } from "../../lib/commandResult";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { Notice } from "../Notice";

export function ExternalScriptField() {
  const { t } = useTranslation();
  const stored = useSetting("external_script_path") ?? "";
  const busy = useSettings().isUpdating("external_script_path");
  const [text, setText] = useState(stored);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    setText(stored);
    setError(null);
  }, [stored]);

  // The shell checks the path; its sentence is shown as it stands.
  const save = async () => {
    setSaving(true);
    try {
      await dataOf(commands.changeExternalScriptPathSetting(text.trim() || null));
      setError(null);
      await settingsStore().refreshSettings();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="external-script">
      <Notice variant="warning">
        {t("settings.advanced.pasteMethod.externalScriptSecurityHint", {
          defaultValue:
            "Use an absolute path to an executable file. Wim Dax passes the dictated text on standard input and stops the script after 5 seconds.",
        })}
      </Notice>
      <TextInput
        value={text}
        aria-label={t("settings.advanced.pasteMethod.options.externalScript", { defaultValue: "External Script" })}
        placeholder={t("settings.advanced.pasteMethod.externalScriptPlaceholder", {
          defaultValue: "/path/to/your/script.sh",
        })}
        onChange={(event) => {
          setText(event.target.value);
          setError(null);
        }}
      />
      <ActionButton size="sm" disabled={saving || busy || text.trim() === stored} onClick={() => void save()}>
        {t("common.save", { defaultValue: "Save" })}
      </ActionButton>
      {error && <Notice>{error}</Notice>}
    </div>
  );
}
