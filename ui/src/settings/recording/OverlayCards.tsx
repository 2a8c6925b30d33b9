import { useTranslation } from "react-i18next";
import { SettingRow } from "../../components/SettingRow";
import { SelectionDot } from "../../components/SmallParts";
import { OptionCard } from "../OptionCard";
import { platform } from "../platform";
import type { SettingKey } from "../../stores/settingsStore";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";

interface Card {
  value: string;
  name: readonly [string, string];
  caption: readonly [string, string];
}

const POSITIONS: Card[] = [
  {
    value: "none",
    name: ["settings.advanced.overlay.options.none", "None"],
    caption: ["settings.advanced.overlay.preview.none", "No floating indicator."],
  },
  {
    value: "bottom",
    name: ["settings.advanced.overlay.options.bottom", "Bottom"],
    caption: ["settings.advanced.overlay.preview.bottom", "Floats near the bottom edge."],
  },
  {
    value: "top",
    name: ["settings.advanced.overlay.options.top", "Top"],
    caption: ["settings.advanced.overlay.preview.top", "Floats near the top edge."],
  },
];

const STYLES: Card[] = [
  {
    value: "compact",
    name: ["settings.advanced.overlay.style.compact", "Compact"],
    caption: ["settings.advanced.overlay.style.compactDescription", "Small pill with live level bars."],
  },
  {
    value: "detailed",
    name: ["settings.advanced.overlay.style.detailed", "Detailed"],
    caption: ["settings.advanced.overlay.style.detailedDescription", "Wider overlay with mic status and partial text."],
  },
  {
    value: "minimal",
    name: ["settings.advanced.overlay.style.minimal", "Minimal"],
    caption: [
      "settings.advanced.overlay.style.minimalDescription",
      "Single dot — the smallest possible recording cue.",
    ],
  },
  {
    value: "notch",
    name: ["settings.advanced.overlay.style.notch", "Notch"],
    caption: [
      "settings.advanced.overlay.style.notchDescription",
      "Hugs the camera notch on M-series MacBooks (top center).",
    ],
  },
];

// The notch exists on some Mac screens only.
const stylesHere = () => (platform() === "macos" ? STYLES : STYLES.filter((card) => card.value !== "notch"));

const COMPACT_BARS = [45, 80, 58, 100, 40, 72, 52];

function Preview({ settingKey, value }: { settingKey: SettingKey; value: string }) {
  if (settingKey === "overlay_position")
    return <span className={`overlay-preview overlay-preview--${value}`} aria-hidden="true" />;
  if (value !== "compact") return <span className="overlay-preview overlay-preview--wide" aria-hidden="true" />;
  return (
    <span className="overlay-preview overlay-preview--pill" aria-hidden="true">
      {COMPACT_BARS.map((height, index) => (
        <span key={index} style={{ height: `${height}%` }} />
      ))}
    </span>
  );
}

function Cards({
  settingKey,
  cards,
  fallback,
}: {
  settingKey: "overlay_position" | "recording_overlay_style";
  cards: Card[];
  fallback: string;
}) {
  const { t } = useTranslation();
  const current = useSetting(settingKey) ?? fallback;
  const busy = useSettings().isUpdating(settingKey);
  return (
    <div className={`option-cards option-cards--${cards.length === 3 ? 3 : 2}`}>
      {cards.map(({ value, name, caption }) => (
        <OptionCard
          key={value}
          selected={current === value}
          disabled={busy}
          onSelect={() => void settingsStore().updateSetting(settingKey, value as never)}
        >
          <Preview settingKey={settingKey} value={value} />
          <span className="option-card__title">{t(name[0], { defaultValue: name[1] })}</span>
          <span className="option-card__description">{t(caption[0], { defaultValue: caption[1] })}</span>
          <SelectionDot selected={current === value} />
        </OptionCard>
      ))}
    </div>
  );
}

export function OverlayCards() {
  const { t } = useTranslation();
  const position = useSetting("overlay_position") ?? "bottom";
  return (
    <>
      <SettingRow
        title={t("settings.advanced.overlay.title", { defaultValue: "Overlay Position" })}
        description={t("settings.advanced.overlay.description", {
          defaultValue:
            "Display visual feedback overlay during recording and transcription. On Linux 'None' is recommended.",
        })}
        descriptionMode="inline"
        layout="stacked"
      >
        <Cards settingKey="overlay_position" cards={POSITIONS} fallback="bottom" />
      </SettingRow>
      {position !== "none" && (
        <SettingRow
          title={t("settings.advanced.overlay.style.title", { defaultValue: "Overlay Style" })}
          description={
            platform() === "macos"
              ? t("settings.advanced.overlay.style.description", {
                  defaultValue:
                    "Compact shows a small pill with level bars. Detailed adds a partial-text strip. Minimal shows just a dot. Notch hugs the camera notch on M-series MacBooks.",
                })
              : t("settings.advanced.overlay.style.descriptionWithoutNotch", {
                  defaultValue:
                    "Compact shows a small pill with level bars. Detailed adds a partial-text strip. Minimal shows just a dot.",
                })
          }
          descriptionMode="inline"
          layout="stacked"
        >
          <Cards settingKey="recording_overlay_style" cards={stylesHere()} fallback="compact" />
        </SettingRow>
      )}
    </>
  );
}
