// The card that shows a new user where the shortcut works, until the first dictation is stored.
import { useTranslation } from "react-i18next";
import { CircleCheck } from "lucide-react";
import { DesktopBindingAdvice, useDesktopKeepsShortcuts } from "../settings/shortcuts/DesktopBindingAdvice";

const CHECKS: [string, string][] = [
  ["checkCursor", "Place your cursor in any app where text can be typed."],
  ["checkHold", "Hold the shortcut, speak naturally, then release."],
  ["checkEnter", "Wim Dax enters the transcript into the focused field."],
];

export function FirstDictationReminder({ shortcut }: { shortcut: string | null }) {
  const { t } = useTranslation();
  const key = (name: string) => `appSections.firstDictationReminder.${name}`;
  // Where the desktop keeps the shortcuts, the app's own shortcut does nothing until bound there.
  const desktopBinding = useDesktopKeepsShortcuts();
  return (
    <section className="home-reminder" aria-labelledby="first-dictation-heading">
      <p className="home-reminder__eyebrow">{t(key("eyebrow"), { defaultValue: "First dictation" })}</p>
      <h3 id="first-dictation-heading">{t(key("title"), { defaultValue: "Try Wim Dax anywhere you can type" })}</h3>
      <p>
        {t(key("description"), {
          defaultValue: "Keep this window open or switch to another app. The shortcut works from the focused text field.",
        })}
      </p>
      {desktopBinding ? (
        <DesktopBindingAdvice routes={desktopBinding} />
      ) : (
        <div className="home-reminder__shortcut">
          <span>{t(key("shortcutLabel"), { defaultValue: "Shortcut" })}</span>
          <kbd>{shortcut ?? t(key("notSet"), { defaultValue: "Not set" })}</kbd>
        </div>
      )}
      <ul>
        {CHECKS.map(([name, text]) => (
          <li key={name}>
            <CircleCheck size={16} aria-hidden="true" />
            {t(key(name), { defaultValue: text })}
          </li>
        ))}
      </ul>
    </section>
  );
}
