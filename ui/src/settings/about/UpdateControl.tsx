import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { listenSafely } from "../../lib/listenSafely";
import { useSettings } from "../../stores/useSettings";
import type { UpdateChecker } from "./updateChecker";

export const UP_TO_DATE_MS = 3000;

export function UpdateControl({ checker }: { checker: UpdateChecker }) {
  const { t } = useTranslation();
  const { settings } = useSettings();
  const { info, checking } = useSyncExternalStore(checker.subscribe, checker.getSnapshot);
  const [upToDate, setUpToDate] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const checkNow = useRef(() => {});
  const loaded = settings !== null;
  const enabled = settings?.update_checks_enabled === true;

  useEffect(() => {
    if (!loaded) return;
    const cancelTimer = () => clearTimeout(timer.current);
    if (!enabled) {
      cancelTimer();
      checker.clear();
      setUpToDate(false);
      return;
    }
    const check = async (manual: boolean) => {
      try {
        await checker.check();
        if (checker.getSnapshot().info?.available) return setUpToDate(false);
        if (!manual) return;
        cancelTimer();
        setUpToDate(true);
        timer.current = setTimeout(() => setUpToDate(false), UP_TO_DATE_MS);
      } catch (error) {
        console.error("Failed to check for updates:", error);
      }
    };
    void check(false);
    let stop = () => {};
    let left = false;
    void listenSafely("check-for-updates", () => void check(true)).then((unlisten) =>
      left ? unlisten() : (stop = unlisten),
    );
    checkNow.current = () => void check(true);
    return () => {
      left = true;
      stop();
      cancelTimer();
    };
  }, [loaded, enabled, checker]);

  const available = info?.available === true;
  const label = !enabled
    ? t("footer.updateCheckingDisabled", { defaultValue: "Update Checking Disabled" })
    : checking
      ? t("footer.checkingUpdates", { defaultValue: "Checking for updates..." })
      : upToDate
        ? t("footer.upToDate", { defaultValue: "Up to date" })
        : available
          ? t("footer.updateAvailableShort", { defaultValue: "Update available" })
          : t("footer.checkForUpdates", { defaultValue: "Check for updates" });
  const pressable = enabled && !checking && (available || !upToDate);
  if (!pressable) return <span className="update-control">{label}</span>;
  const press = () => {
    if (!available) return checkNow.current();
    checker.install(info?.downloadUrl).catch((error) => console.error("Failed to open update download URL:", error));
  };
  return (
    <button
      type="button"
      className={available ? "update-control update-control--available" : "update-control"}
      onClick={press}
    >
      {label}
    </button>
  );
}
