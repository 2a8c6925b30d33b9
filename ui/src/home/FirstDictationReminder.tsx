// The card that shows a new user where the shortcut works, until the first dictation is stored.
import { useTranslation } from "react-i18next";
import { CircleCheck } from "lucide-react";
import { deliveryOf, type Delivery, type DesktopRoutes, useDesktopRoutes } from "../settings/desktopRoutes";
import {
  adviceFor,
  DesktopBindingAdvice,
  keepingShortcuts,
  type Gesture,
} from "../settings/shortcuts/DesktopBindingAdvice";
import { useSetting } from "../stores/useSettings";

const GESTURE_CHECK: Record<Gesture, [string, string]> = {
  hold: ["checkHold", "Hold the shortcut, speak naturally, then release."],
  pair: ["checkHold", "Hold the shortcut, speak naturally, then release."],
  toggle: ["checkToggle", "Press the shortcut once, speak naturally, then press it again."],
  terminal: ["checkTerminal", "Run wim_dax --toggle-transcription, speak naturally, then run it again."],
};

const DELIVERY_CHECK: Record<Delivery, [string, string]> = {
  typed: ["checkEnter", "Wim Dax enters the transcript into the focused field."],
  clipboard: ["checkClipboard", "Wim Dax leaves the transcript on the clipboard: press Ctrl+V to paste it."],
  history: ["checkHistory", "Wim Dax keeps the transcript in the history below: copy it from there."],
};

// The steps of a first dictation as this desktop allows it: the cursor matters only where the
// text is typed or pasted, and the gesture is the one the desktop's binding gives.
function checksFor(keeping: DesktopRoutes | null, delivery: Delivery, holdToTalk: boolean): [string, string][] {
  const gesture: Gesture = keeping ? adviceFor(keeping).gesture : holdToTalk ? "hold" : "toggle";
  const cursor: [string, string] = ["checkCursor", "Place your cursor in any app where text can be typed."];
  return [...(delivery === "history" ? [] : [cursor]), GESTURE_CHECK[gesture], DELIVERY_CHECK[delivery]];
}

export function FirstDictationReminder({ shortcut }: { shortcut: string | null }) {
  const { t } = useTranslation();
  const key = (name: string) => `appSections.firstDictationReminder.${name}`;
  const routes = useDesktopRoutes();
  // Where the desktop keeps the shortcuts, the app's own shortcut does nothing until bound there.
  const desktopBinding = keepingShortcuts(routes);
  const delivery = routes ? deliveryOf(routes) : "typed";
  const checks = checksFor(desktopBinding, delivery, useSetting("push_to_talk") ?? true);
  const keptInHistory = delivery === "history";
  return (
    <section className="home-reminder" aria-labelledby="first-dictation-heading">
      <p className="home-reminder__eyebrow">{t(key("eyebrow"), { defaultValue: "First dictation" })}</p>
      <h3 id="first-dictation-heading">
        {keptInHistory
          ? t(key("titleHistory"), { defaultValue: "Try your first dictation" })
          : t(key("title"), { defaultValue: "Try Wim Dax anywhere you can type" })}
      </h3>
      <p>
        {keptInHistory
          ? t(key("descriptionHistory"), {
              defaultValue: "Keep this window open: each dictation appears in the history below.",
            })
          : t(key("description"), {
              defaultValue:
                "Keep this window open or switch to another app. The shortcut works from the focused text field.",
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
        {checks.map(([name, text]) => (
          <li key={name}>
            <CircleCheck size={16} aria-hidden="true" />
            {t(key(name), { defaultValue: text })}
          </li>
        ))}
      </ul>
    </section>
  );
}
