import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { RuntimeMemoryStatus } from "../../bindings/types";
import { commands } from "../../bindings/commands";
import { SettingRow } from "../../components/SettingRow";

const POLL_MS = 5000;
const FULL_MB = 8192;

const NOTHING: RuntimeMemoryStatus = { app_rss_mb: 0, sidecar_rss_mb: 0, sidecar_running: false, sidecar_pid: null };

export function memoryFill(status: RuntimeMemoryStatus): number {
  const total = (status.app_rss_mb ?? 0) + (status.sidecar_rss_mb ?? 0);
  return Math.min(100, Math.round((total / FULL_MB) * 100));
}

/** Polls while mounted; a failed poll keeps the last numbers and a late answer is dropped. */
function useRuntimeMemory(): RuntimeMemoryStatus {
  const [status, setStatus] = useState(NOTHING);
  useEffect(() => {
    let mounted = true;
    const poll = async () => {
      try {
        const result = await commands.getRuntimeMemoryStatus();
        if (mounted && result.status === "ok") setStatus(result.data);
      } catch (error) {
        console.error("Failed to read runtime memory:", error);
      }
    };
    void poll();
    const timer = setInterval(() => void poll(), POLL_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, []);
  return status;
}

export function RuntimeMemoryMeter() {
  const { t } = useTranslation();
  const status = useRuntimeMemory();
  const app = status.app_rss_mb ?? 0;
  const sidecar = status.sidecar_rss_mb ?? 0;
  const fill = memoryFill(status);
  return (
    <SettingRow
      title={t("settings.runtimeMemory.title", { defaultValue: "Runtime memory" })}
      description={t("settings.runtimeMemory.description", {
        defaultValue: "Shows current Wim Dax process memory plus the local audio sidecar when it is running.",
      })}
      layout="stacked"
    >
      <div className="memory-meter" role="status" aria-live="polite">
        <div className="memory-meter__bar">
          <span className="memory-meter__fill" data-testid="memory-fill" style={{ width: `${fill}%` }} />
        </div>
        <p>
          {t("settings.runtimeMemory.active", {
            defaultValue: "{{count}} MB active",
            count: Math.round(app + sidecar),
          })}
          {" · "}
          {status.sidecar_running
            ? t("settings.runtimeMemory.sidecarRunning", { defaultValue: "Sidecar running" })
            : t("settings.runtimeMemory.sidecarIdle", { defaultValue: "Sidecar idle" })}
        </p>
        <p>
          {t("settings.runtimeMemory.app", { defaultValue: "App {{count}} MB", count: Math.round(app) })}
          {" · "}
          {t("settings.runtimeMemory.sidecar", { defaultValue: "Sidecar {{count}} MB", count: Math.round(sidecar) })}
        </p>
      </div>
    </SettingRow>
  );
}
