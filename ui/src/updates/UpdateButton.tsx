// The title bar's update button and dialog, and the checks that feed them.
import { useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { Download } from "lucide-react";
import { useShellEvent } from "../lib/useShellEvent";
import { useSetting } from "../stores/useSettings";
import { skippedVersion, updateStore } from "./updateStore";
import { UpdateDialog } from "./UpdateDialog";

export const FIRST_CHECK_MS = 2_500;
export const CHECK_EVERY_MS = 21_600_000;

function useUpdateChecks() {
  const enabled = useSetting("update_checks_enabled") === true;
  useEffect(() => {
    const store = updateStore();
    if (!enabled) return store.clear();
    const first = setTimeout(() => void store.checkNow(false), FIRST_CHECK_MS);
    const every = setInterval(() => void store.checkNow(false), CHECK_EVERY_MS);
    return () => {
      clearTimeout(first);
      clearInterval(every);
    };
  }, [enabled]);
  useShellEvent("check-for-updates", () => void updateStore().checkNow(true));
}

export function UpdateButton({ expanded }: { expanded: boolean }) {
  const { t } = useTranslation();
  useUpdateChecks();
  const store = updateStore();
  const state = useSyncExternalStore(store.subscribe, store.getSnapshot);
  const [open, setOpen] = useState(false);
  const [installing, setInstalling] = useState(false);
  const info = state.info;
  const offered = info?.available === true && info.latestVersion !== skippedVersion();
  if (!open && !offered) return null;
  const name = info
    ? t("updates.availableWithVersion", { defaultValue: "Update to Wim Dax {{version}}", version: info.latestVersion })
    : t("updates.available", { defaultValue: "Update available" });
  return (
    <>
      <button
        type="button"
        className="shell-update-button app-no-drag"
        aria-label={name}
        disabled={state.isChecking || installing}
        onClick={() => setOpen(true)}
      >
        <Download size={16} aria-hidden="true" />
        {expanded && !installing && <span>{t("common.update", { defaultValue: "Update" })}</span>}
      </button>
      {open && info && <UpdateDialog info={info} onClose={() => setOpen(false)} onInstalling={setInstalling} />}
    </>
  );
}
