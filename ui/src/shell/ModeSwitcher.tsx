// The three working modes as tabs, moved between with the arrow, Home and End keys.
import { useTranslation } from "react-i18next";
import { handleTabListKeys } from "../utils/tabListKeys";
import { MODES, type Mode } from "./sections";

const MODE_DEFAULTS: Record<Mode, string> = { dictate: "Dictate", refine: "Refine", listen: "Listen" };

export function ModeSwitcher({ mode, onSelect }: { mode: Mode; onSelect: (mode: Mode) => void }) {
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
          aria-controls={`primary-mode-panel-${item}`}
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
