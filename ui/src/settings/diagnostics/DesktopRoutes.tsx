import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";

// The routes the program found for this desktop session, by the names the log uses too.
const ROWS: [key: string, label: string][] = [
  ["session", "Session"],
  ["compositor", "Compositor"],
  ["clipboard", "Clipboard route"],
  ["keys", "Key route"],
  ["shortcuts", "Shortcut route"],
  ["front_app", "Front app route"],
];

export function DesktopRoutes() {
  const { t } = useTranslation();
  const [routes, setRoutes] = useState<Record<string, string> | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const text = (key: string, english: string) =>
    t(`settings.diagnostics.desktopRoutes.${key}`, { defaultValue: english });
  useEffect(() => {
    commands.getDesktopRoutes().then(setRoutes, (error: unknown) => setFailure(String(error)));
  }, []);
  if (failure) return <code className="health-report__error">{failure}</code>;
  if (!routes) return null;
  const shown = (key: string) => {
    if (key !== "compositor") return routes[key];
    const name = routes.compositor || text("unnamed", "unnamed");
    return `${name} (${routes.compositor_family})`;
  };
  return (
    <div className="desktop-routes" data-testid="desktop-routes">
      <dl>
        {ROWS.map(([key, label]) => (
          <div key={key} data-route={key}>
            <dt>{text(key, label)}</dt>
            <dd>{shown(key)}</dd>
          </div>
        ))}
      </dl>
      {routes.probe_error && <code className="health-report__error">{routes.probe_error}</code>}
    </div>
  );
}
