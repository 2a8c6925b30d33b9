import { useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown, LoaderCircle } from "lucide-react";
import { SettingRow } from "../../components/SettingRow";
import { usePressOutside } from "../../components/usePressOutside";
import {
  RECOGNITION_LANGUAGES,
  recognitionLanguageName,
  recognitionLanguageSearchText,
} from "../../i18n/recognitionLanguages";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { ResetButton } from "../ResetButton";

interface Entry {
  value: string;
  name: string;
  search: string;
}

function useEntries(supported?: readonly string[]): Entry[] {
  const { t, i18n } = useTranslation();
  const auto = t("settings.general.language.auto", { defaultValue: "Auto" });
  const listed =
    supported && supported.length > 0
      ? RECOGNITION_LANGUAGES.filter((l) => l.value === "auto" || supported.includes(l.value))
      : RECOGNITION_LANGUAGES;
  return listed.map((entry) => {
    const search = recognitionLanguageSearchText(entry, i18n.language);
    if (entry.value === "auto") return { value: "auto", name: auto, search: `${auto.toLowerCase()} ${search}` };
    return { value: entry.value, name: recognitionLanguageName(entry, i18n.language), search };
  });
}

function displayName(code: string, entries: Entry[], interfaceLanguage: string): string {
  const listed = entries.find((e) => e.value === code);
  if (listed) return listed.name;
  try {
    return new Intl.DisplayNames([interfaceLanguage], { type: "language" }).of(code) ?? code;
  } catch {
    return code;
  }
}

/** The recognition language: a button opening a searchable list. */
export function LanguagePicker({ supportedLanguages }: { supportedLanguages?: readonly string[] }) {
  const { t, i18n } = useTranslation();
  const selected = useSetting("selected_language") || "auto";
  const busy = useSettings().isUpdating("selected_language");
  const entries = useEntries(supportedLanguages);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [highlight, setHighlight] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const shown = entries.filter((e) => e.search.includes(query.toLowerCase()));

  const close = () => {
    setOpen(false);
    setQuery("");
  };
  usePressOutside(open, [box], close);
  const openList = () => {
    setHighlight(0);
    setOpen(true);
  };
  const pick = (entry: Entry | undefined) => {
    if (!entry) return;
    void settingsStore().updateSetting("selected_language", entry.value);
    close();
  };
  const onSearchKey = (event: KeyboardEvent) => {
    const last = shown.length - 1;
    const moves: Record<string, () => void> = {
      ArrowDown: () => setHighlight((h) => (h >= last ? 0 : h + 1)),
      ArrowUp: () => setHighlight((h) => (h <= 0 ? last : h - 1)),
      Home: () => setHighlight(0),
      End: () => setHighlight(last),
      Enter: () => pick(shown[highlight]),
      Escape: close,
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    move();
  };

  return (
    <SettingRow
      title={t("settings.general.language.title", { defaultValue: "Language" })}
      description={t("settings.general.language.description", {
        defaultValue:
          "Select the language for speech recognition. Auto will automatically determine the language, while selecting a specific language can improve accuracy for that language.",
      })}
      descriptionMode="inline"
    >
      <div className="language-picker" ref={box} aria-busy={busy || undefined}>
        <button
          type="button"
          className="language-picker__button"
          aria-haspopup="listbox"
          aria-expanded={open}
          disabled={busy}
          onClick={() => (open ? close() : openList())}
          onKeyDown={(event) => {
            if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
            event.preventDefault();
            openList();
          }}
        >
          {selected === "auto"
            ? t("settings.general.language.auto", { defaultValue: "Auto" })
            : displayName(selected, entries, i18n.language)}
          <ChevronDown size={14} aria-hidden="true" />
        </button>
        {busy && <LoaderCircle className="language-picker__spinner" size={14} aria-hidden="true" />}
        {open && (
          <div className="language-picker__popup">
            <input
              autoFocus
              className="text-input text-input--compact"
              value={query}
              placeholder={t("settings.general.language.searchPlaceholder", { defaultValue: "Search languages..." })}
              onChange={(event) => {
                setQuery(event.target.value);
                setHighlight(0);
              }}
              onKeyDown={onSearchKey}
            />
            {shown.length === 0 ? (
              <p className="language-picker__empty">
                {t("settings.general.language.noResults", { defaultValue: "No languages found" })}
              </p>
            ) : (
              <ul role="listbox" className="language-picker__list">
                {shown.map((entry, index) => (
                  <li
                    key={entry.value}
                    role="option"
                    aria-selected={entry.value === selected}
                    data-highlighted={index === highlight || undefined}
                    onMouseMove={() => setHighlight(index)}
                    onClick={() => pick(entry)}
                  >
                    {entry.name}
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
      <ResetButton settingKey="selected_language" disabled={busy} />
    </SettingRow>
  );
}
