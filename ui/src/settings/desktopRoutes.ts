// What this desktop lets Wim Dax do, as the core's routes name it: whether a dictated text can
// be typed or pasted into another application, only left on the shared clipboard, or only kept
// in the history.
import { useEffect, useState } from "react";
import { commands } from "../bindings/commands";
import { translate } from "../stores/translate";

export type DesktopRoutes = { [key: string]: string };

export type Delivery = "typed" | "clipboard" | "history";

// The key routes that reach the application in front; "desktop-portal" is the portal's route
// while the portal does not serve it.
const KEYS_REACH = new Set(["xtest", "virtual-keyboard", "portal-remote-desktop"]);

export function deliveryOf(routes: DesktopRoutes): Delivery {
  if (KEYS_REACH.has(routes.keys ?? "")) return "typed";
  return (routes.clipboard ?? "process-only") === "process-only" ? "history" : "clipboard";
}

// Where a dictated text goes on a desktop that lets no keys reach other applications.
export function deliveryText(delivery: Exclude<Delivery, "typed">): string {
  return delivery === "clipboard"
    ? translate(
        "desktop.delivery.clipboard",
        "This desktop lets Wim Dax share the clipboard but not type into other applications: each dictation is left on the clipboard; press Ctrl+V to paste it.",
      )
    : translate(
        "desktop.delivery.history",
        "This desktop lets Wim Dax neither type nor share the clipboard with other applications: each dictation is kept in the history; copy it from there.",
      );
}

// The core's routes; null until known and where they cannot be read.
export function useDesktopRoutes(): DesktopRoutes | null {
  const [routes, setRoutes] = useState<DesktopRoutes | null>(null);
  useEffect(() => {
    let live = true;
    commands.getDesktopRoutes().then(
      (found) => live && setRoutes(found),
      () => live && setRoutes(null),
    );
    return () => {
      live = false;
    };
  }, []);
  return routes;
}

// How a dictation's text reaches the user here; "typed" until the routes are known.
export function useDelivery(): Delivery {
  const routes = useDesktopRoutes();
  return routes ? deliveryOf(routes) : "typed";
}
