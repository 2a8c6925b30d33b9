// The workspace: title bar, sidebar and content, with navigation and window-wide keys.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { PanelLeft } from "lucide-react";
import type { CommandContext } from "../commandMenu/commandItems";
import { CommandMenu } from "../commandMenu/CommandMenu";
import { useShellEvent } from "../lib/useShellEvent";
import { PreviewDialog, type PreviewRequest } from "../preview/PreviewDialog";
import { UpdateButton } from "../updates/UpdateButton";
import { useSetting, useUpdateSetting } from "../stores/useSettings";
import { useDictationStats } from "../utils/dictationStats";
import { BindingClashNotice } from "./BindingClashNotice";
import { SettingsNotice } from "./SettingsNotice";
import { StartupNotice } from "./StartupNotice";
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

export interface NavigationRequest {
  view?: unknown;
  section?: unknown;
}

function useNavigation(experimental: boolean, opening: NavigationRequest | null) {
  const reducer = useCallback(
    (state: NavigationState, action: NavigationAction) => navigate(state, action, experimental),
    [experimental],
  );
  const [state, dispatch] = useReducer(reducer, opening, (request) =>
    request
      ? reducer(INITIAL_NAVIGATION, { type: "request", view: request.view, section: request.section, fromPage: true })
      : INITIAL_NAVIGATION,
  );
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

export const MENU_TOGGLE_GAP_MS = 150;

// One toggle for the event and the keys; a second within 150 ms is the same press arriving twice.
function useCommandMenuToggle(): [boolean, () => void] {
  const [open, setOpen] = useState(false);
  const last = useRef(Number.NEGATIVE_INFINITY);
  const toggle = useCallback(() => {
    const now = Date.now();
    if (now - last.current < MENU_TOGGLE_GAP_MS) return;
    last.current = now;
    setOpen((was) => !was);
  }, []);
  useShellEvent("toggle-command-menu", toggle);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!(event.metaKey || event.ctrlKey) || event.key.toLowerCase() !== "k") return;
      event.preventDefault();
      toggle();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggle]);
  return [open, useCallback(() => setOpen(false), [])];
}

function useCommandContext(
  nav: NavigationState,
  dispatch: (action: NavigationAction) => void,
  experimental: boolean,
): CommandContext {
  const updateSetting = useUpdateSetting();
  const postProcessEnabled = useSetting("post_process_enabled") === true;
  return useMemo(
    () => ({
      selectMode: (mode, section) => dispatch({ type: "mode", mode, section }),
      openSettings: () => dispatch({ type: "settings" }),
      showSection: (section) => dispatch({ type: "section", section }),
      setTheme: (theme) => void updateSetting("app_theme", theme),
      postProcessEnabled,
      setPostProcess: (enabled) => void updateSetting("post_process_enabled", enabled),
      view: nav.view,
      sections: sectionsOf(nav.view, experimental),
    }),
    [dispatch, updateSetting, postProcessEnabled, nav.view, experimental],
  );
}

// `opening`: a page request made before the workspace was there, such as the onboarding's last.
export function Workspace({ opening = null }: { opening?: NavigationRequest | null }) {
  const { t } = useTranslation();
  const experimental = useSetting("experimental_enabled") === true;
  const [nav, dispatch] = useNavigation(experimental, opening);
  const wide = useWideLayout();
  const [collapsed, toggleSidebar] = useSidebarCollapsed(wide);
  const [dimmed, setDimmed] = useState(false);
  const { stats } = useDictationStats();
  useShellNotifications();
  useNavigationRequests(dispatch);
  useSidebarKey(wide, toggleSidebar);
  useShellEvent<boolean>("model-hub-visibility", ({ payload }) => setDimmed(Boolean(payload)));
  const [menuOpen, closeMenu] = useCommandMenuToggle();
  const commandContext = useCommandContext(nav, dispatch, experimental);
  const [preview, setPreview] = useState<PreviewRequest | null>(null);
  useShellEvent<PreviewRequest>("post-process-preview-request", ({ payload }) => payload && setPreview(payload));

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
        <UpdateButton expanded={wide && !collapsed} />
        <ModeSwitcher
          mode={nav.mode}
          panelShown={nav.view === nav.mode}
          onSelect={(mode) => dispatch({ type: "mode", mode })}
        />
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
        {/* Focusable so that a keyboard can scroll a section taller than the window. */}
        <main className="shell-content" tabIndex={0}>
          <StartupNotice />
          <SettingsNotice />
          <BindingClashNotice />
          <SectionPane entry={entry} view={nav.view} stats={stats} />
          {!wide && (
            <footer className="shell-narrow-footer">
              <StatsLine stats={stats} />
            </footer>
          )}
        </main>
      </div>
      {menuOpen && <CommandMenu context={commandContext} onClose={closeMenu} />}
      {preview && <PreviewDialog request={preview} onClose={() => setPreview(null)} />}
    </div>
  );
}
