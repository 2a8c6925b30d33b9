import { useState } from "react";
import { useTranslation } from "react-i18next";
import { X } from "lucide-react";
import { toast } from "sonner";
import { ActionButton } from "../../components/ActionButton";
import { InlineConfirm } from "../../components/InlineConfirm";
import { SettingRow } from "../../components/SettingRow";
import { TextInput } from "../../components/SmallParts";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { canPressAdd, customWordOf } from "./customWord";

interface CustomWordsEditorProps {
  descriptionMode?: "tooltip" | "inline";
  grouped?: boolean;
  title?: string;
  description?: string;
  placeholder?: string;
  addLabel?: string;
  duplicateMessage?: (word: string) => string;
  removeLabel?: (word: string) => string;
}

export function CustomWordsEditor(props: CustomWordsEditorProps) {
  const { t } = useTranslation();
  const words = useSetting("custom_words") ?? [];
  const busy = useSettings().isUpdating("custom_words");
  const [typed, setTyped] = useState("");
  const [confirming, setConfirming] = useState<string | null>(null);
  const duplicate =
    props.duplicateMessage ??
    ((word: string) =>
      t("settings.advanced.customWords.duplicate", { defaultValue: '"{{word}}" already exists', word }));
  const removeLabel =
    props.removeLabel ??
    ((word: string) => t("settings.advanced.customWords.remove", { defaultValue: "Remove {{word}}", word }));
  const write = (next: string[]) => void settingsStore().updateSetting("custom_words", next);

  const add = () => {
    const word = customWordOf(typed);
    if (!word) return;
    if (words.includes(word)) return void toast.error(duplicate(word));
    write([...words, word]);
    setTyped("");
  };
  return (
    <>
      <SettingRow
        title={props.title ?? t("settings.advanced.customWords.title", { defaultValue: "Custom Words" })}
        description={
          props.description ??
          t("settings.advanced.customWords.description", {
            defaultValue:
              "Add words that are often misheard or misspelled during transcription. The system will automatically correct similar-sounding words to match your list.",
          })
        }
        descriptionMode={props.descriptionMode}
      >
        <TextInput
          className="custom-words__field"
          value={typed}
          disabled={busy}
          placeholder={
            props.placeholder ?? t("settings.advanced.customWords.placeholder", { defaultValue: "Add a word" })
          }
          onChange={(event) => setTyped(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            event.preventDefault();
            add();
          }}
        />
        <ActionButton size="sm" disabled={busy || !canPressAdd(typed)} onClick={add}>
          {props.addLabel ?? t("settings.advanced.customWords.add", { defaultValue: "Add" })}
        </ActionButton>
      </SettingRow>
      {words.length > 0 && (
        <div className={props.grouped ? "custom-words__chips" : "custom-words__chips custom-words__chips--card"}>
          {words.map((word) =>
            confirming === word ? (
              <InlineConfirm
                key={word}
                className="word-chip word-chip--confirm"
                keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
                confirmLabel={t("common.remove", { defaultValue: "Remove" })}
                onKeep={() => setConfirming(null)}
                onConfirm={() => write(words.filter((w) => w !== word))}
              >
                <span>{word}</span>
              </InlineConfirm>
            ) : (
              <button
                key={word}
                type="button"
                className="word-chip"
                aria-label={removeLabel(word)}
                disabled={busy}
                onClick={() => setConfirming(word)}
              >
                {word}
                <X size={12} aria-hidden="true" />
              </button>
            ),
          )}
        </div>
      )}
    </>
  );
}
