// Where the desktop keeps the shortcuts (Wayland without the portal's global shortcuts), what to
// bind in the desktop's own settings: on compositors that run a command on a key's release, a
// press and release pair, so that holding the keys dictates; where a shortcut runs on its press
// only (GNOME, KDE), a toggle; where no key runs a command (weston), the toggle from a terminal.
import { useTranslation } from "react-i18next";
import "./desktopBindingAdvice.css";
import { useDesktopRoutes, type DesktopRoutes } from "../desktopRoutes";

// How a dictation is started and stopped with the lines: held, pressed twice, a press and
// release pair of the user's choice, or run twice from a terminal.
export type Gesture = "hold" | "toggle" | "pair" | "terminal";

type Advice = { where: string; lines: string[]; gesture: Gesture };

// The desktop's own binding lines; the README gives the same ones.
export function adviceFor(routes: DesktopRoutes): Advice {
  const compositor = (routes.compositor ?? "").toLowerCase();
  if (compositor === "hyprland")
    return {
      where: "~/.config/hypr/hyprland.conf",
      lines: [
        "bind = CTRL ALT, space, exec, wim_dax --start-transcription",
        "bindr = CTRL ALT, space, exec, wim_dax --stop-transcription",
      ],
      gesture: "hold",
    };
  if (compositor === "sway")
    return {
      where: "~/.config/sway/config",
      lines: [
        "bindsym --no-repeat Ctrl+Alt+space exec wim_dax --start-transcription",
        "bindsym --release Ctrl+Alt+space exec wim_dax --stop-transcription",
        "bindsym Ctrl+Alt+Escape exec wim_dax --cancel",
      ],
      gesture: "hold",
    };
  if (compositor === "gnome")
    return {
      where: "Settings > Keyboard > View and Customize Shortcuts > Custom Shortcuts",
      lines: ["wim_dax --toggle-transcription"],
      gesture: "toggle",
    };
  if (compositor === "kde")
    return {
      where: "System Settings > Shortcuts > Add New > Command or Script",
      lines: ["wim_dax --toggle-transcription"],
      gesture: "toggle",
    };
  // weston's configuration binds no key to a command; its panel's launchers run one.
  if (compositor === "weston") return { where: "", lines: ["wim_dax --toggle-transcription"], gesture: "terminal" };
  return {
    where: "",
    lines: ["wim_dax --start-transcription", "wim_dax --stop-transcription", "wim_dax --toggle-transcription"],
    gesture: "pair",
  };
}

// The routes while the desktop keeps the shortcuts itself; null elsewhere and until known.
export function keepingShortcuts(routes: DesktopRoutes | null): DesktopRoutes | null {
  return routes?.shortcuts === "desktop-shortcuts" ? routes : null;
}

export function useDesktopKeepsShortcuts(): DesktopRoutes | null {
  return keepingShortcuts(useDesktopRoutes());
}

const GESTURE_TEXT: Record<Gesture, string> = {
  hold: "Hold the keys while you speak and let go to stop; let go of Space before Ctrl and Alt.",
  toggle:
    "This desktop runs a shortcut's command when it is pressed, not when it is let go: press it once to start a dictation and once more to stop it.",
  pair: "Run the start command on the key's press and the stop command on its release to hold to talk, or the toggle command to press once to start and again to stop.",
  terminal:
    "Run it in a terminal window, or from a launcher of weston's panel (a [launcher] section in ~/.config/weston.ini), to start a dictation, and run it again to stop it.",
};

export function DesktopBindingAdvice({ routes }: { routes: DesktopRoutes }) {
  const { t } = useTranslation();
  const text = (key: string, fallback: string, values: Record<string, unknown> = {}) =>
    t(`settings.shortcuts.desktopBinding.${key}`, { defaultValue: fallback, ...values });
  const advice = adviceFor(routes);
  const name = routes.compositor || text("thisDesktop", "this desktop");
  return (
    <div className="desktop-binding-advice" data-testid="desktop-binding-advice">
      <p>
        {advice.gesture === "terminal"
          ? text(
              "introNoBinding",
              "{{name}} runs no command on a key, and Wim Dax cannot listen for the keys shown in the app: no shortcut starts a dictation on this desktop.",
              { name },
            )
          : text(
              "intro",
              "{{name}} keeps the shortcuts: Wim Dax cannot listen for the keys shown in the app. Bind them in the desktop's own settings instead.",
              { name },
            )}
      </p>
      {advice.where && <p>{text("where", "Add to {{where}}:", { where: advice.where })}</p>}
      <pre>
        <code>{advice.lines.join("\n")}</code>
      </pre>
      <p>{text(advice.gesture, GESTURE_TEXT[advice.gesture])}</p>
      <p>
        {text(
          "cancel",
          "Escape and the other shortcuts of this page are not bound either: each has a command of its own to bind, named after it (wim_dax --cancel cancels a dictation, wim_dax --speak-selection reads the selection aloud, wim_dax --rewrite-selection and wim_dax --translate-selection work on it); the README lists them all.",
        )}
      </p>
    </div>
  );
}
