// The list of the active view's sections, the meeting card and the footer.
import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import { Boxes, Settings } from "lucide-react";
import { openModelHub } from "../utils/modelHub";
import { MeetingCard } from "./MeetingCard";
import { GROUP_DEFAULTS, TONE_COLOURS, type SectionEntry, type View } from "./sections";
import { useGeneratedAudioActivity } from "./generatedAudioActivity";

interface SidebarProps {
  view: View;
  entries: SectionEntry[];
  active: string;
  collapsed: boolean;
  wide: boolean;
  onChoose: (id: string) => void;
  onOpenSettings: () => void;
}

function ActivityBars() {
  return (
    <span className="shell-activity" aria-hidden="true">
      {[0, 120, 240].map((delay) => (
        <span key={delay} style={{ animationDelay: `${delay}ms` }} />
      ))}
    </span>
  );
}

export function Sidebar({ view, entries, active, collapsed, wide, onChoose, onOpenSettings }: SidebarProps) {
  const { t } = useTranslation();
  const audioActive = useGeneratedAudioActivity();
  const activity = t("sidebar.generatedAudioActive", { defaultValue: "Generated audio activity in progress" });

  return (
    <nav className={`shell-sidebar${collapsed ? " shell-sidebar--collapsed" : ""}`} aria-label="Sections">
      <ul>
        {entries.map((entry, index) => {
          const label = t(entry.labelKey, { defaultValue: entry.defaultLabel });
          const showGroup = entry.group && !collapsed && entries[index - 1]?.group !== entry.group;
          const pulsing = entry.id === "story-audio-history" && audioActive;
          return (
            <li key={entry.id}>
              {showGroup && (
                <p className="shell-sidebar__group">
                  {t(`appSections.nav.groups.${entry.group}`, { defaultValue: GROUP_DEFAULTS[entry.group!] })}
                </p>
              )}
              <button
                type="button"
                className="shell-sidebar__entry"
                aria-current={entry.id === active ? "page" : undefined}
                aria-label={pulsing ? `${label}. ${activity}` : label}
                style={{ "--sidebar-icon-color": TONE_COLOURS[entry.tone] } as CSSProperties}
                onClick={() => onChoose(entry.id)}
              >
                <span className="shell-sidebar__dot" aria-hidden="true" />
                {!collapsed && <span>{label}</span>}
                {pulsing && <ActivityBars />}
              </button>
            </li>
          );
        })}
      </ul>
      <MeetingCard />
      <div className="shell-sidebar__footer">
        {view !== "settings" && (
          <button type="button" className="shell-sidebar__entry" onClick={onOpenSettings}>
            <Settings aria-hidden="true" size={16} />
            {!collapsed && <span>{t("sidebar.settings", { defaultValue: "Settings" })}</span>}
          </button>
        )}
        {wide && view !== "settings" && (
          <button
            type="button"
            className="shell-sidebar__entry"
            style={{ "--sidebar-icon-color": TONE_COLOURS.gold } as CSSProperties}
            onClick={() => void openModelHub()}
          >
            <Boxes aria-hidden="true" size={16} />
            {!collapsed && <span>{t("sidebar.openModelHub", { defaultValue: "Model Hub" })}</span>}
          </button>
        )}
      </div>
    </nav>
  );
}
