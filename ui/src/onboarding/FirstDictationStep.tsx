// The last step: what a dictation needs and whether it is there, the shortcuts to try, and
// success as soon as a dictation reaches the history; a failed dictation says why.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { finalText, shortcutText } from "../home/historyText";
import { dataOf } from "../lib/commandResult";
import { useShellEvent } from "../lib/useShellEvent";
import { navigateTo } from "../settings/navigate";
import { deliveryOf, deliveryText, useDesktopRoutes } from "../settings/desktopRoutes";
import { adviceFor, DesktopBindingAdvice, keepingShortcuts } from "../settings/shortcuts/DesktopBindingAdvice";
import { useSetting } from "../stores/useSettings";
import { openModelHubAt } from "../utils/modelHub";
import { problemOf, useDictationChecks, type Check } from "./dictationChecks";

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

// The error of the last dictation that failed; a new success clears it.
function useDictationFailure(succeeded: string): string | null {
  const [failure, setFailure] = useState<string | null>(null);
  useShellEvent<string>("recording-error", ({ payload }) => setFailure(String(payload)));
  useEffect(() => {
    if (succeeded) setFailure(null);
  }, [succeeded]);
  return failure;
}

function useShortcut(id: string): string | null {
  const binding = useSetting("bindings")?.[id];
  return shortcutText(binding?.current_binding || binding?.default_binding);
}

const openModelList = () => void openModelHubAt("stt");

function CheckList({ checks }: { checks: [string, Check][] }) {
  const { t } = useTranslation();
  return (
    <ul
      className="onboarding-checks"
      aria-label={t("onboarding.firstDictation.checks.label", { defaultValue: "Dictation checks" })}
    >
      {checks.map(([id, check]) => (
        <li key={id} data-check={id} data-state={check.state}>
          <span>{check.text}</span>
          {check.detail && <span className="onboarding-note">{check.detail}</span>}
        </li>
      ))}
    </ul>
  );
}

export function FirstDictationStep({ onContinue }: { onContinue: () => void }) {
  const { t } = useTranslation();
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`onboarding.firstDictation.${key}`, { defaultValue: fallback, ...values });
  const dictated = useLatestDictation();
  const failure = useDictationFailure(dictated);
  const checks = useDictationChecks();
  const problem = problemOf(checks, failure);
  const refined = useSetting("post_process_enabled") === true;
  const holdToTalk = useSetting("push_to_talk") ?? true;
  const notSet = text("notSet", "Not set");
  const plain = useShortcut("transcribe") ?? notSet;
  const polished = useShortcut("transcribe_with_post_process") ?? notSet;
  const success = dictated !== "";
  const routes = useDesktopRoutes();
  // Where the desktop keeps the shortcuts, the keys below do nothing until bound there.
  const desktopBinding = keepingShortcuts(routes);
  const delivery = routes ? deliveryOf(routes) : "typed";

  const troubleshoot = () => {
    onContinue();
    if (problem === "model") openModelList();
    else if (desktopBinding) navigateTo("settings", "shortcuts");
    else navigateTo("settings", "recording-devices");
  };

  return (
    <div className="onboarding-step">
      <h1 className="onboarding-heading">{text("title", "Try your first dictation")}</h1>
      <p>
        {desktopBinding && adviceFor(desktopBinding).gesture === "terminal"
          ? text("descriptionTerminal", "Start a dictation with the command below, speak, and run it again to stop.")
          : desktopBinding
            ? text(
                "descriptionDesktop",
                "Bind the desktop's shortcut as shown below, click into any text field, and dictate with it.",
              )
            : holdToTalk
              ? text("descriptionHold", "Click into any text field, hold the shortcut while you speak, and release it.")
              : text("description", "Click into any text field, press the shortcut, speak, and press it again.")}
      </p>
      {delivery !== "typed" && <p data-testid="delivery-note">{deliveryText(delivery)}</p>}
      {desktopBinding ? (
        <div className="onboarding-card">
          <DesktopBindingAdvice routes={desktopBinding} />
        </div>
      ) : (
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
      )}
      <CheckList
        checks={[
          ["model", checks.model],
          ["microphone", checks.microphone],
          ["insertion", checks.insertion],
        ]}
      />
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
      {!success && failure && (
        <p className="onboarding-error" role="alert">
          {failure}
        </p>
      )}
      <div className="onboarding-buttons">
        {!success && (
          <>
            <ActionButton variant="outline" data-testid="troubleshoot" onClick={troubleshoot}>
              {text("troubleshoot", "Troubleshoot")}
            </ActionButton>
            <ActionButton variant="outline" data-testid="skip-first-dictation" onClick={onContinue}>
              {text("skip", "Skip for now")}
            </ActionButton>
          </>
        )}
        {/* Waiting is only offered while a dictation can succeed. */}
        {success && (
          <ActionButton data-testid="finish-setup" onClick={onContinue}>
            {text("ctaSuccess", "Finish setup")}
          </ActionButton>
        )}
        {!success && problem === "model" && (
          <ActionButton data-testid="open-model-list" onClick={openModelList}>
            {text("openModels", "Open the model list")}
          </ActionButton>
        )}
        {!success && problem === null && (
          <ActionButton disabled>{text("ctaWaiting", "Waiting for your dictation...")}</ActionButton>
        )}
      </div>
    </div>
  );
}
