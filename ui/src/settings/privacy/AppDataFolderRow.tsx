import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../../bindings/commands";
import { SettingRow } from "../../components/SettingRow";
import { dataOf } from "../../lib/commandResult";
import { PathField } from "../PathField";

type Folder = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; path: string };

export function AppDataFolderRow() {
  const { t } = useTranslation();
  const [folder, setFolder] = useState<Folder>({ state: "loading" });
  useEffect(() => {
    let mounted = true;
    commands.getAppDirPath().then(
      (result) => {
        if (!mounted) return;
        setFolder(
          result.status === "ok"
            ? { state: "ready", path: result.data }
            : { state: "failed", error: String(result.error) },
        );
      },
      (error) =>
        mounted &&
        setFolder({ state: "failed", error: error instanceof Error ? error.message : "Failed to load app directory" }),
    );
    return () => {
      mounted = false;
    };
  }, []);
  if (folder.state === "loading") return <div className="pulse-placeholder" aria-hidden="true" />;
  if (folder.state === "failed")
    return (
      <div className="danger-box">
        {t("errors.loadDirectory", { defaultValue: "Error loading directory: {{error}}", error: folder.error })}
      </div>
    );
  const open = () =>
    void dataOf(commands.openAppDataDir()).catch((error) => console.error("Failed to open app data directory:", error));
  return (
    <SettingRow
      title={t("settings.about.appDataDirectory.title", { defaultValue: "App Data Directory" })}
      description={t("settings.about.appDataDirectory.description", {
        defaultValue: "Location where Wim Dax stores its data",
      })}
      layout="stacked"
    >
      <PathField path={folder.path} disabled={!folder.path} onOpen={open} />
    </SettingRow>
  );
}
