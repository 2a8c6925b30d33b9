// The workspace: title bar, sidebar and content, with navigation and window-wide keys.
import { useCallback, useEffect, useReducer, useState } from "react";
import { useTranslation } from "react-i18next";
import { PanelLeft } from "lucide-react";
import { useShellEvent } from "../lib/useShellEvent";
import { useSetting } from "../stores/useSettings";
import { useDictationStats } from "../utils/dictationStats";
import { ModeSwitcher } from "./ModeSwitcher";
import { INITIAL_NAVIGATION, navigate, settle, type NavigationAction, type NavigationState } from "./navigation";
import { SectionPane } from "./SectionPane";
import { sectionsOf } from "./sections";
import { useShellNotifications } from "./shellNotifications";
import { Sidebar } from "./Sidebar";
import { useSidebarCollapsed, useWideLayout } from "./sidebarCollapse";
import { StatsLine } from "./StatsLine";
import { startWindowDrag } from "./windowDrag";
import "./shell.css";

interface NavigationRequest {
  view?: unknown;
  section?: unknown;
}

function useNavigation(experimental: boolean) {
  const reducer = useCallback(
    (state: NavigationState, action: NavigationAction) => navigate(state, action, experimental),
    [experimental],
  );
  const [state, dispatch] = useReducer(reducer, INITIAL_NAVIGATION);
  // A section hidden by a settings change gives way to the view's first entry.
  const shown = settle(state, experimental);
  useEffect(() => {
    if (shown !== state) dispatch({ type: "section", section: shown.section });
  }, [shown, state]);
  return [shown, dispatch] as const;
}

function useNavigationRequests(dispatch: (action: NavigationAction) => void) {
  useShellEvent<string | NavigationRequest>("navigate", ({ payload }) => {
    const request = typeof payload === "string" ? { view: payload } : (payload ?? {});
    dispatch({ type: "request", view: request.view, section: request.section, fromPage: false });
  });
  useEffect(() => {
    const onPageRequest = (event: Event) => {
      const detail = ((event as CustomEvent).detail ?? {}) as NavigationRequest;
      dispatch({ type: "request", view: detail.view, section: detail.section, fromPage: true });
    };
    window.addEventListener("wim-dax:navigate", onPageRequest);
    return () => window.removeEventListener("wim-dax:navigate", onPageRequest);
  }, [dispatch]);
}

function useSidebarKey(wide: boolean, toggle: () => void) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.code !== "Backslash" || event.repeat || !wide) return;
      event.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [wide, toggle]);
}

export function Workspace() {
  const { t } = useTranslation();
  const experimental = useSetting("experimental_enabled") === true;
  const [nav, dispatch] = useNavigation(experimental);
  const wide = useWideLayout();
  const [collapsed, toggleSidebar] = useSidebarCollapsed(wide);
  const [dimmed, setDimmed] = useState(false);
  const { stats } = useDictationStats();
  useShellNotifications();
  useNavigationRequests(dispatch);
  useSidebarKey(wide, toggleSidebar);
  useShellEvent<boolean>("model-hub-visibility", ({ payload }) => setDimmed(Boolean(payload)));

  const entries = sectionsOf(nav.view, experimental);
  const entry = entries.find((item) => item.id === nav.section) ?? entries[0];
  return (
    <div className={`shell${dimmed ? " shell--dimmed" : ""}${wide ? "" : " shell--narrow"}`} data-testid="workspace">
      <header className="shell-titlebar" onMouseDown={startWindowDrag}>
        <button
          type="button"
          className="icon-button shell-titlebar__toggle"
          aria-label={t("sidebar.toggle", { defaultValue: "Toggle sidebar" })}
          aria-expanded={!collapsed}
          onClick={toggleSidebar}
          hidden={!wide}
        >
          <PanelLeft size={18} aria-hidden="true" />
        </button>
        <ModeSwitcher mode={nav.mode} onSelect={(mode) => dispatch({ type: "mode", mode })} />
      </header>
      <div className="shell-body">
        <Sidebar
          view={nav.view}
          entries={entries}
          active={entry.id}
          collapsed={collapsed}
          wide={wide}
          onChoose={(section) => dispatch({ type: "section", section })}
          onOpenSettings={() => dispatch({ type: "settings" })}
        />
        <main className="shell-content">
          <SectionPane entry={entry} view={nav.view} stats={stats} />
          {!wide && (
            <footer className="shell-narrow-footer">
              <StatsLine stats={stats} />
            </footer>
          )}
        </main>
      </div>
    </div>
  );
}
