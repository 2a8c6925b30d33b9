// The update dialog: what is new, then the download, verification, install and restart.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import "./updates.css";
import { cleanNotes, megabytes, percentDone } from "./updateText";
import { skipVersion, updateStore, type DownloadEvent, type UpdateInfo } from "./updateStore";

type Phase = "idle" | "downloading" | "installing" | "restarting" | "error";

interface UpdateDialogProps {
  info: UpdateInfo;
  onClose: () => void;
  onInstalling: (installing: boolean) => void;
}

function releaseDate(date: string | null): string | null {
  const parsed = date ? new Date(date) : null;
  if (!parsed || Number.isNaN(parsed.getTime())) return null;
  return parsed.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

function useInstall(onInstalling: (installing: boolean) => void) {
  const [phase, setPhase] = useState<Phase>("idle");
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState({ downloaded: 0, total: 0 });
  const running = useRef(false);
  const onEvent = (event: DownloadEvent) => {
    if (event.event === "Started") setProgress({ downloaded: 0, total: event.data.contentLength ?? 0 });
    else if (event.event === "Progress")
      setProgress((p) => ({ ...p, downloaded: p.downloaded + event.data.chunkLength }));
    else setPhase("installing");
  };
  const install = async () => {
    if (running.current) return;
    running.current = true;
    onInstalling(true);
    setPhase("downloading");
    setProgress({ downloaded: 0, total: 0 });
    try {
      await updateStore().install(onEvent);
      setPhase("restarting");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      setPhase("error");
    }
    running.current = false;
    onInstalling(false);
  };
  return { phase, error, progress, install };
}

export function UpdateDialog({ info, onClose, onInstalling }: UpdateDialogProps) {
  const { t } = useTranslation();
  const { phase, error, progress, install } = useInstall(onInstalling);
  const busy = phase === "downloading" || phase === "installing" || phase === "restarting";
  const notes = cleanNotes(info.notes, info.latestVersion);
  const date = releaseDate(info.date);
  const percent = percentDone(progress.downloaded, progress.total);
  const u = (key: string, fallback: string) => t(`updates.${key}`, { defaultValue: fallback });
  const title = busy ? u("updating", "Updating Wim Dax") : u("available", "Update available");
  const subtitles: Record<Phase, string> = {
    idle: u("readyToInstall", "Ready to install."),
    downloading: u("downloading", "Downloading update..."),
    installing: u("installing", "Installing update..."),
    restarting: u("restarting", "Restarting Wim Dax..."),
    error: u("readyToInstall", "Ready to install."),
  };

  return (
    <ModalFrame label={title} className="update-dialog" initialFocus="button" onEscape={onClose} escapeDisabled={busy}>
      <h2>{title}</h2>
      <p>{subtitles[phase]}</p>
      <p>
        {info.currentVersion} → {info.latestVersion}
        {date && ` · ${date}`}
      </p>
      {phase === "idle" && notes && (
        <section>
          <h3>{u("whatsNew", "What's new")}</h3>
          <p className="update-dialog__notes">{notes}</p>
        </section>
      )}
      {phase === "idle" && <p>{u("installPrompt", "Wim Dax will close, install, and reopen automatically.")}</p>}
      {(phase === "installing" || phase === "restarting") && (
        <p>{`${u("signedVerified", "Signed & verified")} · ${u("restartNotice", "Wim Dax will restart automatically when the update is ready.")}`}</p>
      )}
      {phase === "downloading" && (
        <div
          className="update-dialog__progress"
          role="progressbar"
          aria-valuenow={percent ?? undefined}
          aria-valuemin={0}
          aria-valuemax={100}
        >
          <div
            className={percent === null ? "update-dialog__sweep" : "update-dialog__bar"}
            style={percent === null ? undefined : { width: `${percent}%` }}
          />
          <span>{percent === null ? u("preparing", "Preparing…") : `${percent}%`}</span>
          <span>{`${megabytes(progress.downloaded)} / ${megabytes(progress.total)}`}</span>
        </div>
      )}
      {phase === "error" && (
        <p className="update-dialog__error" role="alert">
          {error}
        </p>
      )}
      <div className="update-dialog__buttons">
        {phase === "idle" && (
          <>
            <ActionButton
              variant="outline"
              onClick={() => {
                skipVersion(info.latestVersion);
                onClose();
              }}
            >
              {u("skipThisVersion", "Skip this version")}
            </ActionButton>
            <ActionButton variant="secondary" onClick={onClose}>
              {u("later", "Later")}
            </ActionButton>
            <ActionButton onClick={() => void install()}>{u("installAndRestart", "Install & restart")}</ActionButton>
          </>
        )}
        {phase === "error" && (
          <>
            <ActionButton variant="secondary" onClick={onClose}>
              {t("common.close", { defaultValue: "Close" })}
            </ActionButton>
            <ActionButton onClick={() => void install()}>{u("retry", "Retry")}</ActionButton>
          </>
        )}
      </div>
    </ModalFrame>
  );
}
