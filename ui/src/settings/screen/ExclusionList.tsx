import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { InstalledApp } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { InlineConfirm } from "../../components/InlineConfirm";
import { SettingsGroup } from "../../components/SettingRow";
import { settingsStore, useSetting, useSettings } from "../../stores/useSettings";
import { cachedInstalledApps, refreshInstalledApps } from "../../utils/installedApps";
import { Notice } from "../Notice";

// Older records kept an exclusion as an object with its name.
type StoredExclusion = string | { bundle_id: string; name?: string };

const bundleIdOf = (entry: StoredExclusion) => (typeof entry === "string" ? entry : entry.bundle_id);

function useInstalledApps(): InstalledApp[] {
  const [apps, setApps] = useState<InstalledApp[]>(() => cachedInstalledApps() ?? []);
  useEffect(() => {
    let mounted = true;
    void refreshInstalledApps().then((list) => mounted && setApps(list));
    return () => {
      mounted = false;
    };
  }, []);
  return apps;
}

export function ExclusionList({ disabled }: { disabled: boolean }) {
  const { t } = useTranslation();
  const stored = (useSetting("screen_context_excluded_bundle_ids") ?? []) as StoredExclusion[];
  const busy = useSettings().isUpdating("screen_context_excluded_bundle_ids");
  const apps = useInstalledApps();
  const remembered = useRef(new Map<string, string>());
  const [resolving, setResolving] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const ids = stored.map(bundleIdOf);
  const write = (next: string[]) => void settingsStore().updateSetting("screen_context_excluded_bundle_ids", next);
  const nameOf = (entry: StoredExclusion) => {
    const id = bundleIdOf(entry);
    if (typeof entry !== "string" && entry.name) return entry.name;
    return remembered.current.get(id) ?? apps.find((a) => a.bundle_id.toLowerCase() === id.toLowerCase())?.name ?? id;
  };

  const addCurrent = async () => {
    setMessage(null);
    setResolving(true);
    try {
      const result = await commands.getFrontmostAppForExclusion();
      const id = result.status === "ok" ? result.data?.bundle_id?.trim() : "";
      if (result.status !== "ok" || !id) {
        return setMessage(
          t("settings.screenContext.addCurrentAppFailed", { defaultValue: "Could not read the current app." }),
        );
      }
      const name = result.data.localized_name || id;
      if (ids.some((known) => known.toLowerCase() === id.toLowerCase())) {
        return setMessage(
          t("settings.screenContext.addCurrentAppAlreadyExcluded", {
            defaultValue: "{{name}} is already excluded.",
            name,
          }),
        );
      }
      remembered.current.set(id, name);
      write([...ids, id]);
    } catch {
      setMessage(t("settings.screenContext.addCurrentAppFailed", { defaultValue: "Could not read the current app." }));
    } finally {
      setResolving(false);
    }
  };

  return (
    <SettingsGroup
      title={t("settings.screenContext.exclusionsTitle", { defaultValue: "Excluded apps" })}
      titleAction={
        <ActionButton
          size="sm"
          variant="outline"
          disabled={disabled || busy || resolving}
          onClick={() => void addCurrent()}
        >
          {resolving
            ? t("settings.screenContext.addCurrentAppResolving", { defaultValue: "Reading current app..." })
            : t("settings.screenContext.addCurrentAppLabel", { defaultValue: "Add current app" })}
        </ActionButton>
      }
    >
      {message && <Notice variant="info">{message}</Notice>}
      <ul className="exclusions">
        {stored.map((entry) => {
          const id = bundleIdOf(entry);
          const appName = nameOf(entry);
          return (
            <li key={id} data-bundle-id={id}>
              <span>{appName}</span>
              {confirming === id ? (
                <InlineConfirm
                  className="exclusions__confirm"
                  keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
                  confirmLabel={t("settings.screenContext.removeExclusionConfirm", {
                    defaultValue: 'Remove "{{appName}}" from screen context exclusions?',
                    appName,
                  })}
                  onKeep={() => setConfirming(null)}
                  onConfirm={() => write(ids.filter((known) => known !== id))}
                />
              ) : (
                <ActionButton size="sm" variant="danger" disabled={disabled || busy} onClick={() => setConfirming(id)}>
                  {t("common.remove", { defaultValue: "Remove" })}
                </ActionButton>
              )}
            </li>
          );
        })}
      </ul>
    </SettingsGroup>
  );
}
