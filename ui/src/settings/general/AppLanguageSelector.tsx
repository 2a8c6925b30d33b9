import { useTranslation } from "react-i18next";
import { Dropdown } from "../../components/Dropdown";
import { SettingRow } from "../../components/SettingRow";
import { switchLanguage } from "../../i18n/i18n";
import { INTERFACE_LANGUAGES } from "../../i18n/languages";
import { settingsStore, useSetting } from "../../stores/useSettings";

const OPTIONS = INTERFACE_LANGUAGES.map((l) => ({ value: l.code, label: `${l.nativeName} (${l.name})` }));

export function AppLanguageSelector() {
  const { t, i18n } = useTranslation();
  const stored = useSetting("app_language");

  // The page switches first so the new language shows at once, and switches back if the store refuses.
  const choose = async (code: string) => {
    const previous = i18n.language;
    await switchLanguage(i18n, code);
    try {
      await settingsStore().setAppLanguageWithSync(code);
    } catch (error) {
      await switchLanguage(i18n, previous);
      console.error("Failed to apply app language change:", error);
    }
  };
  return (
    <SettingRow
      title={t("appLanguage.title", { defaultValue: "Application Language" })}
      description={t("appLanguage.description", { defaultValue: "Change the language of the Wim Dax interface" })}
    >
      <Dropdown options={OPTIONS} selectedValue={stored || i18n.language} onSelect={(code) => void choose(code)} />
    </SettingRow>
  );
}
