import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Check, X } from "lucide-react";
import type { ExternalModelStorageStatus } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { ActionButton } from "../../components/ActionButton";
import { SettingRow } from "../../components/SettingRow";
import { ToggleRow } from "../../components/Toggle";
import type { CommandResult } from "../../lib/commandResult";
import { useShellEvent } from "../../lib/useShellEvent";
import { settingsStore, useSetting } from "../../stores/useSettings";
import { PathField } from "../PathField";

const NOTHING_YET: ExternalModelStorageStatus = {
  enabled: false,
  auto_detect: true,
  connected: false,
  configured_path: null,
  resolved_path: null,
  volume_name: null,
  model_count: 0,
};

const KEY = "appSections.privacy.externalModelStorage.";

export function ExternalModelStoragePanel() {
  const { t } = useTranslation();
  const enabled = useSetting("external_model_storage_enabled") ?? false;
  const autoDetect = useSetting("external_model_storage_auto_detect") ?? true;
  const [status, setStatus] = useState(NOTHING_YET);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const text = (key: string, english: string, values = {}) => t(KEY + key, { defaultValue: english, ...values });

  const take = (result: CommandResult<ExternalModelStorageStatus, string>) => {
    if (result.status === "error") return setError(String(result.error));
    setStatus(result.data);
    setError(null);
  };
  useEffect(() => {
    let mounted = true;
    void commands.getExternalModelStorageStatus().then((result) => mounted && take(result));
    return () => {
      mounted = false;
    };
  }, [enabled, autoDetect]);
  useShellEvent<ExternalModelStorageStatus>("external-model-storage-changed", ({ payload }) => {
    setStatus(payload);
    setError(null);
  });

  // Every action shares one busy flag; a successful change re-reads the settings and the drive.
  const act = async (work: () => Promise<CommandResult<unknown, string>>, refresh = true) => {
    setBusy(true);
    try {
      const result = await work();
      if (result.status === "error") return setError(String(result.error));
      await settingsStore().refreshSettings();
      if (refresh) take(await commands.refreshExternalModelStorage());
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    } finally {
      setBusy(false);
    }
  };
  const browse = () =>
    act(async () => {
      const result = await commands.pickExternalModelStorageDir();
      if (result.status === "ok") take(result);
      return result;
    }, false);
  const path = status.resolved_path ?? status.configured_path;
  return (
    <div className="external-storage">
      <ToggleRow
        title={text("enabledLabel", "Scan external storage for models")}
        description={text(
          "enabledDescription",
          "Use models already stored on a connected drive without copying them onto this computer. Downloads still go to local storage.",
        )}
        descriptionMode="inline"
        checked={enabled}
        isUpdating={busy}
        onChange={(on) => void act(() => commands.changeExternalModelStorageEnabledSetting(on))}
      />
      {error && (
        <p className="danger-text" role="alert">
          {error}
        </p>
      )}
      {enabled && (
        <>
          <ToggleRow
            title={text("autoDetectLabel", "Auto-detect Wim Dax folders on connected drives")}
            description={text(
              "autoDetectDescription",
              "Looks for WimDax/app-support/models or Apps/Models/WimDax on mounted volumes such as /media and /mnt.",
            )}
            descriptionMode="inline"
            checked={autoDetect}
            disabled={busy}
            onChange={(on) => void act(() => commands.changeExternalModelStorageAutoDetectSetting(on))}
          />
          <SettingRow
            title={text("folderTitle", "External model folder")}
            description={text(
              "folderDescription",
              "Choose a folder on an external SSD, SD card, or secondary disk. Wim Dax reads models from that folder when the drive is connected.",
            )}
            descriptionMode="inline"
            layout="stacked"
          >
            <span className={status.connected ? "chip chip--success" : "chip"} data-testid="storage-chip">
              {status.connected ? <Check size={12} aria-hidden="true" /> : <X size={12} aria-hidden="true" />}
              {status.connected
                ? text("connected", "Connected: {{volume}} ({{count}} models detected)", {
                    volume: status.volume_name || text("unnamedVolume", "External drive"),
                    count: status.model_count,
                  })
                : text("disconnected", "External storage disconnected")}
            </span>
            {path ? (
              <PathField
                path={path}
                ariaLabel={text("pathLabel", "External model folder path")}
                onOpen={() =>
                  void commands
                    .openExternalModelStorageDir()
                    .then((r) => r.status === "error" && setError(String(r.error)))
                }
              />
            ) : (
              <p>
                {text(
                  "noFolder",
                  "No folder selected yet. Auto-detect will use a connected Wim Dax model drive if one is found.",
                )}
              </p>
            )}
            <ActionButton size="sm" variant="outline" disabled={busy} onClick={() => void browse()}>
              {text("browse", "Browse…")}
            </ActionButton>
            {status.configured_path && (
              <ActionButton
                size="sm"
                variant="secondary"
                disabled={busy}
                onClick={() => void act(() => commands.changeExternalModelStoragePathSetting(null))}
              >
                {text("clear", "Use auto-detect")}
              </ActionButton>
            )}
          </SettingRow>
        </>
      )}
    </div>
  );
}
