// What every page does first: the translation loader in English, the language sync, and the
// appearance where the page follows it, then the page's own content.

import type { ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { createTranslator } from "../i18n/i18n";
import { startLanguageSync } from "../i18n/languageSync";
import { reportUncaughtPageErrors } from "../lib/pageErrors";
import { startAppearanceSync } from "../theme/appearanceSync";

interface PageStart {
  followsAppearance: boolean;
  content: ReactNode;
}

export function startPage({ followsAppearance, content }: PageStart) {
  reportUncaughtPageErrors();
  const translator = createTranslator();
  if (followsAppearance) void startAppearanceSync();
  void startLanguageSync(translator);
  createRoot(document.getElementById("root")!).render(<I18nextProvider i18n={translator}>{content}</I18nextProvider>);
}
