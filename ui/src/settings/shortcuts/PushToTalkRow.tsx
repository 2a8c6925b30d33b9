import { useTranslation } from "react-i18next";
import { Mic, MicOff } from "lucide-react";
import { SettingRow } from "../../components/SettingRow";
import { SelectionDot } from "../../components/SmallParts";
import { OptionCard } from "../OptionCard";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

const MODES = [
  {
    hold: false,
    mode: "toggle",
    title: "Toggle",
    description: "Press once to start, press again to stop.",
    pills: [
      ["keyPress", "Key press"],
      ["nextPress", "Next press"],
    ],
  },
  {
    hold: true,
    mode: "hold",
    title: "Push-to-talk",
    description: "Hold the shortcut while speaking.",
    pills: [
      ["holdKey", "Hold key"],
      ["release", "Release"],
    ],
  },
] as const;

export function PushToTalkRow() {
  const { t } = useTranslation();
  const pushToTalk = useSetting("push_to_talk") ?? true;
  const busy = useSettings().isUpdating("push_to_talk");
  const state = (key: string, english: string) =>
    t(`settings.general.pushToTalk.states.${key}`, { defaultValue: english });
  return (
    <SettingRow
      title={t("settings.general.pushToTalk.label", { defaultValue: "Push To Talk" })}
      description={t("settings.general.pushToTalk.description", { defaultValue: "Hold to record, release to stop" })}
      layout="stacked"
    >
      <div className="option-cards option-cards--2">
        {MODES.map(({ hold, mode, title, description, pills }) => (
          <OptionCard
            key={mode}
            selected={pushToTalk === hold}
            disabled={busy}
            onSelect={() => void settingsStore().updateSetting("push_to_talk", hold)}
          >
            <span className="option-card__pills">
              <span className="state-pill state-pill--on" aria-label={state("micOn", "Mic on")}>
                <Mic size={12} aria-hidden="true" /> {state(pills[0][0], pills[0][1])}
              </span>
              <span className="state-pill" aria-label={state("micOff", "Mic off")}>
                <MicOff size={12} aria-hidden="true" /> {state(pills[1][0], pills[1][1])}
              </span>
            </span>
            <span className="option-card__title">
              {t(`settings.general.pushToTalk.modes.${mode}.title`, { defaultValue: title })}
            </span>
            <span className="option-card__description">
              {t(`settings.general.pushToTalk.modes.${mode}.description`, { defaultValue: description })}
            </span>
            <SelectionDot selected={pushToTalk === hold} />
          </OptionCard>
        ))}
      </div>
    </SettingRow>
  );
}
