// The last step: the shortcuts to try, and success as soon as a dictation reaches the history.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { finalText, shortcutText } from "../home/historyText";
import { dataOf } from "../lib/commandResult";
import { useShellEvent } from "../lib/useShellEvent";
import { navigateTo } from "../settings/navigate";
import { useSetting } from "../stores/useSettings";

const READY_CHECKS = [
  "Microphone and text insertion are ready.",
  "The shortcut works from other apps on this computer.",
  "You can tune models and cleanup later.",
];

function useLatestDictation(): string {
  const [text, setText] = useState("");
  const read = useCallback(async () => {
    try {
      const latest = await dataOf(commands.getLatestHistoryEntry());
      const found = latest ? finalText(latest) : "";
      if (found) setText(found);
    } catch (error) {
      console.error("Failed to read the latest dictation:", error);
    }
  }, []);
  useEffect(() => void read(), [read]);
  useShellEvent("history-updated", () => void read());
  return text;
}

function useShortcut(id: string): string | null {
  const binding = useSetting("bindings")?.[id];
  return shortcutText(binding?.current_binding || binding?.default_binding);
}

export function FirstDictationStep({ onContinue }: { onContinue: () => void }) {
  const { t } = useTranslation();
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`onboarding.firstDictation.${key}`, { defaultValue: fallback, ...values });
  const dictated = useLatestDictation();
  const refined = useSetting("post_process_enabled") === true;
  const notSet = text("notSet", "Not set");
  const plain = useShortcut("transcribe") ?? notSet;
  const polished = useShortcut("transcribe_with_post_process") ?? notSet;
  const success = dictated !== "";

  const troubleshoot = () => {
    onContinue();
    navigateTo("settings", "recording-devices");
  };

  return (
    <div className="onboarding-step">
      <h1 className="onboarding-heading">{text("title", "Try your first dictation")}</h1>
      <p>{text("description", "Click into any text field, press the shortcut, speak, and press it again.")}</p>
      <div className="onboarding-card">
        <p>
          {text("shortcutLabel", "Dictate")} <kbd data-testid="shortcut-transcribe">{plain}</kbd>
        </p>
        <p className={refined ? undefined : "onboarding-note"}>
          {text("polishedLabel", "Dictate and refine")} <kbd data-testid="shortcut-refine">{polished}</kbd>
        </p>
        <p className="onboarding-note">
          {refined
            ? text("postProcessOn", "Refine is on: the polished shortcut tidies your words before pasting.")
            : text("postProcessOff", "Refine is off: turn it on in Settings to tidy your words before pasting.")}
        </p>
      </div>
      <ul className="onboarding-features">
        {READY_CHECKS.map((check, index) => (
          <li key={index}>{text(`readyChecks.${index}`, check)}</li>
        ))}
      </ul>
      <p>
        {text("trySaying", "Write a quick note that says I am testing Wim Dax and the first dictation is working.")}
      </p>
      <label className="onboarding-field">
        <span>{text("testField", "Your dictation")}</span>
        <textarea readOnly value={dictated} placeholder={text("testPlaceholder", "Your words appear here.")} />
      </label>
      {success && (
        <p className="onboarding-success" role="status">
          {text("success", "It works. Your first dictation is in the history.")}
        </p>
      )}
      <div className="onboarding-buttons">
        {!success && (
          <>
            <ActionButton variant="outline" onClick={troubleshoot}>
              {text("troubleshoot", "Troubleshoot")}
            </ActionButton>
            <ActionButton variant="outline" onClick={onContinue}>
              {text("skip", "Skip for now")}
            </ActionButton>
          </>
        )}
        <ActionButton disabled={!success} onClick={onContinue}>
          {success ? text("ctaSuccess", "Finish setup") : text("ctaWaiting", "Waiting for your dictation...")}
        </ActionButton>
      </div>
    </div>
  );
}
