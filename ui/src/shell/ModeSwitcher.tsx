// The three working modes as tabs, moved between with the arrow, Home and End keys.
import { useTranslation } from "react-i18next";
import { handleTabListKeys } from "../utils/tabListKeys";
import { MODES, type Mode } from "./sections";

const MODE_DEFAULTS: Record<Mode, string> = { dictate: "Dictate", refine: "Refine", listen: "Listen" };

interface ModeSwitcherProps {
  mode: Mode;
  // Whether the mode's panel is shown (not while the settings are).
  panelShown: boolean;
  onSelect: (mode: Mode) => void;
}

export function ModeSwitcher({ mode, panelShown, onSelect }: ModeSwitcherProps) {
  const { t } = useTranslation();
  const direction = document.documentElement.dir === "rtl" ? "rtl" : "ltr";
  return (
    <div
      className="app-mode-switcher"
      role="tablist"
      aria-label={t("titleBar.modes", { defaultValue: "Modes" })}
      onKeyDown={(event) => void handleTabListKeys(event, true, direction)}
    >
      {MODES.map((item) => (
        <button
          key={item}
          type="button"
          role="tab"
          id={`primary-mode-tab-${item}`}
          aria-controls={item === mode && panelShown ? `primary-mode-panel-${item}` : undefined}
          aria-selected={item === mode}
          tabIndex={item === mode ? 0 : -1}
          className="app-mode-switcher__tab"
          onClick={() => onSelect(item)}
        >
          {t(`titleBar.mode.${item}`, { defaultValue: MODE_DEFAULTS[item] })}
        </button>
      ))}
    </div>
  );
}
