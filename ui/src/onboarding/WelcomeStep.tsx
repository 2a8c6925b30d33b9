// The first step: what Wim Dax does and what it promises.
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { useDelivery, type Delivery } from "../settings/desktopRoutes";
import { useSetting } from "../stores/useSettings";

const PROMISES: [string, string][] = [
  ["local", "Local by default"],
  ["anyApp", "Works across apps"],
  ["noAccount", "No account needed"],
];

// The first feature and the preview's hint follow the dictation shortcut's mode.
const FEATURES = [
  "Hold the shortcut in any app and speak.",
  "Your words are recognised on this computer.",
  "The text lands where your cursor is.",
];

// Where the desktop lets no keys reach other applications, what becomes of the text instead of
// the promises above that it lands in the app.
const UNDELIVERED: Record<Exclude<Delivery, "typed">, { promise: string; feature: string; highlight: string }> = {
  clipboard: {
    promise: "Text left on the clipboard",
    feature: "The text is left on the clipboard: press Ctrl+V to paste it.",
    highlight: "This desktop lets Wim Dax share the clipboard but not type into other apps.",
  },
  history: {
    promise: "Text kept in the history",
    feature: "The text is kept in the history for you to copy.",
    highlight: "This desktop lets Wim Dax neither type nor share the clipboard with other apps.",
  },
};

const HIGHLIGHTS: [string, string][] = [
  ["local", "Speech stays on this computer unless you choose a cloud model."],
  ["anywhere", "Dictate into mail, notes, chats and editors alike."],
  ["polish", "Optional refinement tidies the words before they are pasted."],
];

export function WelcomeStep({ onContinue }: { onContinue: () => void }) {
  const { t } = useTranslation();
  const key = (name: string) => `onboarding.welcome.${name}`;
  const holdToTalk = useSetting("push_to_talk") ?? true;
  const delivery = useDelivery();
  const undelivered = delivery === "typed" ? null : UNDELIVERED[delivery];
  const feature = (text: string, index: number) => {
    if (index === 0 && !holdToTalk)
      return t(key("pressFeature"), { defaultValue: "Press the shortcut in any app, speak, and press it again." });
    if (index === 2 && undelivered)
      return t(key(`undelivered.${delivery}.feature`), { defaultValue: undelivered.feature });
    return t(key(`features.${index}`), { defaultValue: text });
  };
  const promise = (name: string, text: string) =>
    name === "anyApp" && undelivered
      ? t(key(`undelivered.${delivery}.promise`), { defaultValue: undelivered.promise })
      : t(key(`trust.${name}`), { defaultValue: text });
  const highlight = (name: string, text: string) =>
    name === "anywhere" && undelivered
      ? t(key(`undelivered.${delivery}.highlight`), { defaultValue: undelivered.highlight })
      : t(key(`highlights.${name}`), { defaultValue: text });
  return (
    <div className="onboarding-step onboarding-welcome">
      <p className="onboarding-eyebrow">{t(key("eyebrow"), { defaultValue: "Private dictation on this computer" })}</p>
      <h1 className="onboarding-heading">{t(key("title"), { defaultValue: "Speak anywhere. Wim Dax types it." })}</h1>
      <p>
        {t(key("description"), {
          defaultValue:
            "Wim Dax turns your voice into text in the app you are using, with recognition that runs locally.",
        })}
      </p>
      <ul
        className="onboarding-promises"
        aria-label={t(key("trust.label"), { defaultValue: "Wim Dax setup promises" })}
      >
        {PROMISES.map(([name, text]) => (
          <li key={name}>{promise(name, text)}</li>
        ))}
      </ul>
      <ul className="onboarding-features">
        {FEATURES.map((text, index) => (
          <li key={index}>{feature(text, index)}</li>
        ))}
      </ul>
      <div className="onboarding-preview" aria-hidden="true">
        <p>{t(key("preview.destination"), { defaultValue: "Thunderbird, Text Editor, VS Code, Slack, Firefox" })}</p>
        <p>
          {t(key("preview.text"), {
            defaultValue:
              "Hey Sam, quick update: the draft is ready for review. I cleaned up the rollout notes and added the risks section.",
          })}
        </p>
        <p>{t(key("preview.recording"), { defaultValue: "Recording only while you start dictation" })}</p>
        <p>
          {holdToTalk
            ? t(key("preview.hint"), { defaultValue: "Hold shortcut, speak, release" })
            : t(key("preview.hintToggle"), { defaultValue: "Press shortcut, speak, press again" })}
        </p>
      </div>
      <div className="onboarding-highlights">
        {HIGHLIGHTS.map(([name, text]) => (
          <p key={name}>{highlight(name, text)}</p>
        ))}
      </div>
      <ActionButton size="lg" onClick={onContinue}>
        {t(key("cta"), { defaultValue: "Get started" })}
      </ActionButton>
    </div>
  );
}
