// A translation instance for component tests: English defaults given at each call, with placeholders.
import i18next from "i18next";
import { initReactI18next } from "react-i18next";

export async function useTestI18n(): Promise<void> {
  if (i18next.isInitialized) return;
  await i18next.use(initReactI18next).init({
    lng: "en",
    fallbackLng: "en",
    resources: { en: { translation: {} } },
    interpolation: { escapeValue: false },
  });
}
