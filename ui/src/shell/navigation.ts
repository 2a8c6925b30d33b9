// Which mode, view and section the workspace shows, and the section last seen in each view.
import { aliasSection, isMode, sectionsOf, type Mode, type View } from "./sections";

export interface NavigationState {
  mode: Mode;
  view: View;
  section: string;
  remembered: Partial<Record<View, string>>;
}

export const INITIAL_NAVIGATION: NavigationState = {
  mode: "dictate",
  view: "dictate",
  section: "history",
  remembered: { dictate: "history" },
};

export type NavigationAction =
  | { type: "mode"; mode: Mode; section?: string }
  | { type: "settings"; section?: string }
  | { type: "section"; section: string }
  | { type: "request"; view: unknown; section?: unknown; fromPage: boolean };

function leave(state: NavigationState): Partial<Record<View, string>> {
  return { ...state.remembered, [state.view]: state.section };
}

function enter(
  state: NavigationState,
  view: View,
  section: string | undefined,
  experimental: boolean,
): NavigationState {
  const remembered = leave(state);
  const wanted = section ?? remembered[view] ?? sectionsOf(view, experimental)[0].id;
  const id = aliasSection(view, wanted);
  const mode = isMode(view) ? view : state.mode;
  return { mode, view, section: id, remembered: section ? { ...remembered, [view]: id } : remembered };
}

// A request names a view and maybe a section; `story_studio` comes from the shell only.
function request(
  state: NavigationState,
  action: Extract<NavigationAction, { type: "request" }>,
  experimental: boolean,
) {
  const section = typeof action.section === "string" && action.section ? action.section : undefined;
  if (action.view === "settings") return enter(state, "settings", section, experimental);
  if (action.view === "story_studio" && !action.fromPage)
    return enter(state, "listen", section ?? "story-studio", experimental);
  if (isMode(action.view)) return enter(state, action.view, section, experimental);
  return state;
}

function step(state: NavigationState, action: NavigationAction, experimental: boolean): NavigationState {
  switch (action.type) {
    case "mode":
      return enter(state, action.mode, action.section, experimental);
    case "settings":
      return enter(state, "settings", action.section, experimental);
    case "section": {
      const id = aliasSection(state.view, action.section);
      return { ...state, section: id, remembered: { ...state.remembered, [state.view]: id } };
    }
    case "request":
      return request(state, action, experimental);
  }
}

/** Keeps the active section inside the view's list: a section no longer listed gives way to the first. */
export function settle(state: NavigationState, experimental: boolean): NavigationState {
  const list = sectionsOf(state.view, experimental);
  if (list.some((entry) => entry.id === state.section)) return state;
  const first = list[0].id;
  return { ...state, section: first, remembered: { ...state.remembered, [state.view]: first } };
}

export function navigate(state: NavigationState, action: NavigationAction, experimental: boolean): NavigationState {
  return settle(step(state, action, experimental), experimental);
}
