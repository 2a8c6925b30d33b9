import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ConvoActionSuggestion } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { SettingsGroup } from "../../components/SettingRow";
import { TextInput } from "../../components/SmallParts";
import { dataOf } from "../../lib/commandResult";
import { Notice } from "../Notice";
import { navigateTo, type MainView } from "../navigate";

const LISTEN_SECTIONS = new Set([
  "voice-design",
  "voice-cloning",
  "voice-changer",
  "story-studio",
  "story-audio-history",
]);
const REFINE_SECTIONS = new Set(["write-profiles", "phrase-keys", "translation"]);

export function viewOfSection(section: string): MainView {
  if (LISTEN_SECTIONS.has(section)) return "listen";
  if (REFINE_SECTIONS.has(section)) return "refine";
  return "settings";
}

export function SettingsCoach() {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [asking, setAsking] = useState(false);
  const [answer, setAnswer] = useState<string | null>(null);
  const [actions, setActions] = useState<ConvoActionSuggestion[]>([]);
  const [error, setError] = useState<string | null>(null);
  // Held for as long as the section is shown; a new mount starts a new session.
  const session = useRef<string | null>(null);

  const ask = async () => {
    const question = text.trim();
    if (!question || asking) return;
    setAsking(true);
    setError(null);
    try {
      if (!session.current) {
        session.current = (await dataOf(commands.convoPrepareSession("settings_coach", null, null))).session_id;
      }
      const reply = await dataOf(commands.convoSendTextTurn(session.current, question, null));
      setAnswer(reply.assistant_text);
      setActions(reply.suggested_actions);
      setText("");
    } catch (failure) {
      setError(
        (failure instanceof Error && failure.message) ||
          t("convo.settingsCoach.failed", { defaultValue: "Settings Coach failed." }),
      );
    } finally {
      setAsking(false);
    }
  };
  return (
    <SettingsGroup
      title={t("convo.settingsCoach.title", { defaultValue: "Settings Coach" })}
      description={t("convo.settingsCoach.description", {
        defaultValue: "Ask where a Wim Dax setting lives, then jump directly to the recommended panel.",
      })}
    >
      <div className="settings-coach">
        <div className="settings-coach__ask">
          <TextInput
            value={text}
            placeholder={t("convo.settingsCoach.placeholder", { defaultValue: "How do I turn on push to talk?" })}
            aria-label={t("convo.settingsCoach.inputAriaLabel", { defaultValue: "Ask Settings Coach" })}
            onChange={(event) => setText(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || event.shiftKey) return;
              event.preventDefault();
              void ask();
            }}
          />
          <ActionButton size="sm" disabled={!text.trim() || asking} onClick={() => void ask()}>
            {asking
              ? t("convo.settingsCoach.asking", { defaultValue: "Asking..." })
              : t("convo.settingsCoach.ask", { defaultValue: "Ask" })}
          </ActionButton>
        </div>
        {error && <Notice>{error}</Notice>}
        {answer && <p className="settings-coach__answer">{answer}</p>}
        <div className="settings-coach__actions">
          {actions
            .filter((action) => action.action_type === "open_setting")
            .map((action) => (
              <ActionButton
                key={`${action.payload}:${action.label}`}
                variant="outline"
                size="sm"
                onClick={() => navigateTo(viewOfSection(action.payload), action.payload)}
              >
                {action.label}
              </ActionButton>
            ))}
        </div>
      </div>
    </SettingsGroup>
  );
}
