import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { Notice } from "../Notice";

// Where the desktop lets no program take keys for itself (Wayland without the portal's global
// shortcuts), the way to bind the desktop's own shortcut instead.
export function DesktopShortcutsHint() {
  const { t } = useTranslation();
  const [route, setRoute] = useState<string | null>(null);
  useEffect(() => {
    commands.getDesktopRoutes().then(
      (routes) => setRoute(routes.shortcuts ?? null),
      () => setRoute(null),
    );
  }, []);
  if (route !== "desktop-shortcuts") return null;
  return (
    <Notice variant="info">
      <p>
        {t("settings.shortcuts.desktopShortcuts", {
          defaultValue:
            "This desktop does not let Wim Dax listen for these shortcuts. Bind a shortcut of your desktop to the command below instead (GNOME: Settings > Keyboard > Custom Shortcuts; KDE: System Settings > Shortcuts > Custom Shortcuts).",
        })}
      </p>
      <code>wim_dax --toggle-transcription</code>
    </Notice>
  );
}
