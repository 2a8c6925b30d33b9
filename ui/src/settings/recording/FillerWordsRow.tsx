import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../../components/ActionButton";
import { SettingRow } from "../../components/SettingRow";
import { TextArea } from "../../components/SmallParts";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { parseFillerWords } from "./fillerWords";

export function FillerWordsRow() {
  const { t } = useTranslation();
  const words = useSetting("custom_filler_words");
  const busy = useSettings().isUpdating("custom_filler_words");
  const [text, setText] = useState("");
  useEffect(() => setText((words ?? []).join("\n")), [words]);
  const title = t("appSections.fillerWords.title", { defaultValue: "Custom filler words" });
  const write = (list: string[] | null) => void settingsStore().updateSetting("custom_filler_words", list);
  return (
    <SettingRow
      title={title}
      description={t("appSections.fillerWords.description", {
        defaultValue:
          "Add one filler word per line to override the default speech cleanup list. Leave this blank to use Wim Dax's defaults.",
      })}
      layout="stacked"
    >
      <TextArea
        className="filler-words"
        aria-label={title}
        value={text}
        placeholder={t("settings.speechCleanup.fillerWordsPlaceholder", { defaultValue: "um\nuh\nlike" })}
        onChange={(event) => setText(event.target.value)}
      />
      <ActionButton size="sm" disabled={busy} onClick={() => write(parseFillerWords(text))}>
        {t("appSections.common.save", { defaultValue: "Save" })}
      </ActionButton>
      <ActionButton variant="secondary" size="sm" disabled={busy} onClick={() => write(null)}>
        {t("appSections.common.useDefaults", { defaultValue: "Use defaults" })}
      </ActionButton>
    </SettingRow>
  );
}
