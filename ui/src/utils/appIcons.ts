// Application icons by bundle id: asked of the core once per id, shared by every component.
import { useEffect, useState } from "react";
import { commands } from "../bindings/commands";

type Icon = string | null;

const icons = new Map<string, Icon>();
const inFlight = new Map<string, Promise<Icon>>();
const listeners = new Map<string, Set<(icon: Icon) => void>>();

async function fetchIcon(bundleId: string): Promise<Icon> {
  try {
    const result = await commands.getAppIcon(bundleId);
    return result.status === "ok" ? result.data : null;
  } catch {
    return null;
  }
}

export function appIcon(bundleId: string): Promise<Icon> {
  if (icons.has(bundleId)) return Promise.resolve(icons.get(bundleId) ?? null);
  let request = inFlight.get(bundleId);
  if (!request) {
    request = fetchIcon(bundleId).then((icon) => {
      icons.set(bundleId, icon);
      inFlight.delete(bundleId);
      listeners.get(bundleId)?.forEach((listener) => listener(icon));
      return icon;
    });
    inFlight.set(bundleId, request);
  }
  return request;
}

/** The icon as image data once known; null until then or when there is none. */
export function useAppIcon(bundleId: string | null | undefined): Icon {
  const [icon, setIcon] = useState<Icon>(() => (bundleId ? (icons.get(bundleId) ?? null) : null));
  useEffect(() => {
    if (!bundleId) return setIcon(null);
    const forId = listeners.get(bundleId) ?? new Set();
    listeners.set(bundleId, forId);
    forId.add(setIcon);
    void appIcon(bundleId).then(setIcon);
    return () => {
      forId.delete(setIcon);
    };
  }, [bundleId]);
  return icon;
}
