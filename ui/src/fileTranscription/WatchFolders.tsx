// The watched folders: tiles with their output format, recent activity and the dialog that offers
// a new folder's existing recordings.
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { AlertTriangle, Check, Folder, ListChecks, LoaderCircle, Trash2, X } from "lucide-react";
import type { WatchFolderConfig, WatchFolderExistingFile, WatchFolderOutputFormat } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { Dropdown } from "../components/Dropdown";
import { ModalFrame } from "../components/ModalFrame";
import { openFileDialog } from "../components/nativeDialogs";
import { useShellEvent } from "../lib/useShellEvent";
import { fileName, fileSizeText } from "./fileText";

type T = ReturnType<typeof useTranslation>["t"];

export const WATCH_FOLDERS_CHANGED = "watch-folders-changed";
const ACTIVITY_LENGTH = 5;
const FORMATS: [WatchFolderOutputFormat, string][] = [
  ["text", "Text"],
  ["srt", "SRT"],
  ["vtt", "VTT"],
];
const FORMAT_LIST_WIDTH = 144;

export interface FolderProgress {
  folder_id: string;
  source_path: string;
  stage: string;
  message?: string | null;
}

// Kept for the page's life: a folder added from the toolbar is highlighted and checked when the
// folders view mounts after the add.
const pageMemory: { icons: Map<string, string | null>; lastAdded: string | null; pending: WatchFolderConfig | null } = {
  icons: new Map(),
  lastAdded: null,
  pending: null,
};

export function forgetWatchFolderMemory() {
  pageMemory.icons.clear();
  pageMemory.lastAdded = null;
  pageMemory.pending = null;
}

/** Asks for a folder and watches it; true when one was added. */
export async function addWatchFolder(): Promise<boolean> {
  try {
    const path = await openFileDialog<string | null>({ directory: true, multiple: false });
    if (typeof path !== "string") return false;
    const result = await commands.addWatchFolder(path, "text", false);
    if (result.status === "error") throw new Error(String(result.error));
    pageMemory.lastAdded = result.data.id;
    pageMemory.pending = result.data;
    window.dispatchEvent(new CustomEvent(WATCH_FOLDERS_CHANGED, { detail: result.data }));
    return true;
  } catch (error) {
    console.error("addWatchFolder failed:", error);
    return false;
  }
}

export function folderStatus(
  activity: FolderProgress[],
  folders: WatchFolderConfig[],
  t: T,
): { label: string; detail: string; busy: boolean; caps?: boolean } {
  const newest = activity[0];
  if (newest?.stage === "started")
    return {
      label: t("dictate.folders.processing", { defaultValue: "Processing" }),
      detail: fileName(newest.source_path),
      busy: true,
    };
  if (newest && (newest.stage === "failed" || newest.stage === "missing")) {
    return {
      label: t("dictate.files.status.attention", { defaultValue: "Needs attention" }),
      detail: fileName(newest.source_path),
      busy: false,
    };
  }
  const missing = folders.filter((folder) => folder.missing).length;
  if (missing > 0) {
    const detail =
      missing === 1
        ? t("dictate.folders.missingOne", { defaultValue: "1 missing folder" })
        : t("dictate.folders.missingMany", { defaultValue: "{{count}} missing folders", count: missing });
    return { label: t("dictate.files.status.attention", { defaultValue: "Needs attention" }), detail, busy: false };
  }
  if (folders.length > 0)
    return {
      label: t("dictate.folders.watched", { defaultValue: "WATCHED FOLDERS" }),
      detail: String(folders.length),
      busy: false,
      caps: true,
    };
  return {
    label: t("dictate.files.status.ready", { defaultValue: "Ready" }),
    detail: t("dictate.folders.none", { defaultValue: "No watched folders" }),
    busy: false,
  };
}

function useFolderIcon(path: string): string | null {
  const [icon, setIcon] = useState(pageMemory.icons.get(path) ?? null);
  useEffect(() => {
    if (pageMemory.icons.has(path)) return;
    pageMemory.icons.set(path, null);
    commands.getFileIcon(path).then(
      (result) => {
        const data = result.status === "ok" ? result.data : null;
        pageMemory.icons.set(path, data);
        setIcon(data);
      },
      () => {},
    );
  }, [path]);
  return icon;
}

interface TileProps {
  folder: WatchFolderConfig;
  newest?: FolderProgress;
  highlighted: boolean;
  reload: () => Promise<void>;
  openFiles: (folder: WatchFolderConfig, files: WatchFolderExistingFile[]) => void;
  t: T;
}

function FolderTile({ folder, newest, highlighted, reload, openFiles, t }: TileProps) {
  const icon = useFolderIcon(folder.path);
  const [confirming, setConfirming] = useState(false);
  const [removing, setRemoving] = useState(false);
  const missing = folder.missing || newest?.stage === "missing";
  const status = missing
    ? t("dictate.folders.folderMissing", { defaultValue: "Folder missing" })
    : newest
      ? `${newest.stage}: ${fileName(newest.source_path)}`
      : folder.enabled
        ? ""
        : t("dictate.folders.paused", { defaultValue: "Paused" });

  const attempt = async (call: () => Promise<{ status: string; error?: unknown }>, what: string) => {
    try {
      const result = await call();
      if (result.status === "error") throw new Error(String(result.error));
      await reload();
    } catch (error) {
      console.error(`${what} failed:`, error);
    }
  };
  const existing = async () => {
    try {
      const files = await commands.listWatchFolderFiles(folder.id);
      if (files.status === "error") throw new Error(String(files.error));
      openFiles(folder, files.data);
    } catch (error) {
      console.error("listWatchFolderFiles failed:", error);
    }
  };
  const remove = async () => {
    setRemoving(true);
    await attempt(() => commands.removeWatchFolder(folder.id), "removeWatchFolder");
    setRemoving(false);
    setConfirming(false);
  };

  const pinned = highlighted || missing || confirming;
  const named = (key: string, defaultValue: string) => {
    const label = t(key, { defaultValue });
    return { "aria-label": label, title: label };
  };
  // The tile holds one row of round buttons; a remove being confirmed leaves only its two.
  return (
    <li
      className={`watch-folder${pinned ? " watch-folder--pinned" : ""}${highlighted ? " watch-folder--highlighted" : ""}`}
      data-folder-id={folder.id}
    >
      <span className="watch-folder__icon" aria-hidden="true">
        {missing ? (
          <AlertTriangle size={28} className="watch-folder__missing" />
        ) : icon ? (
          <img src={icon} alt="" />
        ) : (
          <Folder size={28} />
        )}
      </span>
      <span className="watch-folder__name">{fileName(folder.path)}</span>
      {status && (
        <span className={`watch-folder__status${missing ? " watch-folder__status--danger" : ""}`}>{status}</span>
      )}
      <span className="watch-folder__actions">
        {!missing && !confirming && (
          <Dropdown
            round
            listWidth={FORMAT_LIST_WIDTH}
            ariaLabel={t("dictate.folders.outputFormat", { defaultValue: "Output format" })}
            options={FORMATS.map(([value, label]) => ({
              value,
              label: t(`dictate.folders.format.${value}`, { defaultValue: label }),
            }))}
            selectedValue={folder.output_format}
            onSelect={(format) =>
              void attempt(
                () => commands.updateWatchFolderFormat(folder.id, format as WatchFolderOutputFormat),
                "updateWatchFolderFormat",
              )
            }
          />
        )}
        {!missing && !confirming && (
          <IconButton
            {...named("dictate.folders.transcribeExisting", "Transcribe existing files")}
            onClick={() => void existing()}
          >
            <ListChecks size={18} aria-hidden="true" />
          </IconButton>
        )}
        {confirming ? (
          <>
            <IconButton
              tone="confirm"
              {...named("dictate.folders.confirmRemove", "Confirm remove folder")}
              disabled={removing}
              onClick={() => void remove()}
            >
              <Check size={18} aria-hidden="true" />
            </IconButton>
            <IconButton
              {...named("dictate.folders.cancelRemove", "Cancel remove folder")}
              disabled={removing}
              onClick={() => setConfirming(false)}
            >
              <X size={18} aria-hidden="true" />
            </IconButton>
          </>
        ) : (
          <IconButton
            tone="danger"
            {...named("dictate.folders.remove", "Remove folder")}
            onClick={() => setConfirming(true)}
          >
            <Trash2 size={18} aria-hidden="true" />
          </IconButton>
        )}
      </span>
    </li>
  );
}

/** Files without a transcript and files that need review start selected. */
export function preselected(files: WatchFolderExistingFile[]): Set<string> {
  return new Set(
    files.filter((file) => !file.has_transcript || file.transcript_status === "needs_review").map((file) => file.path),
  );
}

function ExistingFilesDialog({
  folder,
  files,
  onClose,
  t,
}: {
  folder: WatchFolderConfig;
  files: WatchFolderExistingFile[];
  onClose: () => void;
  t: T;
}) {
  const [selected, setSelected] = useState(() => preselected(files));
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const all = files.length > 0 && selected.size === files.length;
  const some = selected.size > 0 && !all;
  const toggle = (path: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  const send = async () => {
    setSending(true);
    setError(null);
    try {
      const result = await commands.transcribeWatchFolderFiles(
        folder.id,
        files.filter((file) => selected.has(file.path)).map((file) => file.path),
      );
      if (result.status === "error") setError(String(result.error));
      else onClose();
    } catch (failure) {
      setError(String(failure));
    }
    setSending(false);
  };
  const title = t("dictate.folders.existingTitle", { defaultValue: "Transcribe existing files?" });
  return (
    <ModalFrame
      label={title}
      className="watch-files-dialog"
      initialFocus="button"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <div data-testid="watch-folder-existing-files-dialog" className="watch-files-dialog__body">
        <div className="watch-files-dialog__head">
          <h3>{title}</h3>
          <ActionButton variant="secondary" size="sm" onClick={onClose}>
            {t("common.close", { defaultValue: "Close" })}
          </ActionButton>
        </div>
        <p className="file-note">
          {files.length > 0
            ? t("dictate.folders.existingSubtitle", {
                defaultValue:
                  "“{{folder}}” already contains {{count}} audio or video file(s). New files are transcribed automatically.",
                folder: fileName(folder.path),
                count: files.length,
              })
            : t("dictate.folders.existingNone", {
                defaultValue: "No audio or video files in this folder yet. New files are transcribed automatically.",
              })}
        </p>
        {files.length > 0 && (
          <>
            <label className="watch-files-dialog__row">
              <input
                type="checkbox"
                checked={all}
                ref={(box) => {
                  if (box) box.indeterminate = some;
                }}
                onChange={() => setSelected(all ? new Set() : new Set(files.map((file) => file.path)))}
              />
              {t("dictate.folders.selectAll", { defaultValue: "Select all ({{count}})", count: files.length })}
            </label>
            <ul className="watch-files-dialog__list">
              {files.map((file) => (
                <li
                  key={file.path}
                  title={
                    file.transcript_warning ? `${file.relative_path} - ${file.transcript_warning}` : file.relative_path
                  }
                >
                  <label className="watch-files-dialog__row">
                    <input type="checkbox" checked={selected.has(file.path)} onChange={() => toggle(file.path)} />
                    <span className="watch-files-dialog__path">{file.relative_path}</span>
                    {file.transcript_status === "needs_review" ? (
                      <span className="watch-files-dialog__badge">
                        {t("dictate.folders.needsReview", { defaultValue: "Needs review" })}
                      </span>
                    ) : file.has_transcript ? (
                      <span className="watch-files-dialog__badge">
                        {t("dictate.folders.transcribed", { defaultValue: "Transcribed" })}
                      </span>
                    ) : null}
                    <span className="file-note">{fileSizeText(file.size_bytes)}</span>
                  </label>
                </li>
              ))}
            </ul>
          </>
        )}
        {error && (
          <p role="alert" className="file-alert">
            {error}
          </p>
        )}
        <div className="watch-files-dialog__foot">
          <ActionButton variant="secondary" onClick={onClose}>
            {t("dictate.folders.skip", { defaultValue: "Skip" })}
          </ActionButton>
          {files.length > 0 && (
            <ActionButton disabled={selected.size === 0 || sending} onClick={() => void send()}>
              {sending && <LoaderCircle size={14} className="history-spin" aria-hidden="true" />}
              {t("dictate.folders.transcribeCount", {
                defaultValue: "Transcribe {{count}} file(s)",
                count: selected.size,
              })}
            </ActionButton>
          )}
        </div>
      </div>
    </ModalFrame>
  );
}

export function WatchFolders() {
  const { t } = useTranslation();
  const [folders, setFolders] = useState<WatchFolderConfig[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [activity, setActivity] = useState<FolderProgress[]>([]);
  const [highlighted, setHighlighted] = useState<string | null>(pageMemory.lastAdded);
  const [dialog, setDialog] = useState<{ folder: WatchFolderConfig; files: WatchFolderExistingFile[] } | null>(null);
  const [adding, setAdding] = useState(false);

  const reload = useCallback(async () => {
    try {
      const result = await commands.listWatchFolders();
      if (result.status === "error") throw new Error(String(result.error));
      setFolders(result.data);
    } catch (error) {
      console.error("listWatchFolders failed:", error);
    }
    setLoaded(true);
  }, []);

  const checkPending = useCallback(async () => {
    const folder = pageMemory.pending;
    if (!folder) return;
    pageMemory.pending = null;
    try {
      const files = await commands.listWatchFolderFiles(folder.id);
      if (files.status === "error") throw new Error(String(files.error));
      if (files.data.length > 0) setDialog({ folder, files: files.data });
    } catch (error) {
      console.error("listWatchFolderFiles failed:", error);
    }
  }, []);

  useEffect(() => {
    void reload();
    void checkPending();
  }, [reload, checkPending]);

  useEffect(() => {
    const changed = (event: Event) => {
      const folder = (event as CustomEvent<WatchFolderConfig>).detail;
      setHighlighted(folder?.id ?? null);
      void reload();
      void checkPending();
    };
    window.addEventListener(WATCH_FOLDERS_CHANGED, changed);
    return () => window.removeEventListener(WATCH_FOLDERS_CHANGED, changed);
  }, [reload, checkPending]);

  useShellEvent<FolderProgress>("watch-folder-progress", ({ payload }) => {
    if (!payload) return;
    setActivity((current) => [payload, ...current].slice(0, ACTIVITY_LENGTH));
    if (payload.stage === "missing") void reload();
  });

  const status = folderStatus(activity, folders, t);
  return (
    <div data-testid="watch-folders-panel" className="watch-folders">
      <p className="file-status" aria-live="polite" data-testid="watch-folders-status">
        {status.busy && <LoaderCircle size={14} className="history-spin" aria-hidden="true" />}
        <span className={status.caps ? "watch-folders__caps" : undefined}>{status.label}</span>
        {` · ${status.detail}`}
      </p>
      {folders.length > 0 ? (
        <ul className="watch-folders__tiles">
          {folders.map((folder) => (
            <FolderTile
              key={folder.id}
              folder={folder}
              newest={activity.find((item) => item.folder_id === folder.id)}
              highlighted={highlighted === folder.id}
              reload={reload}
              openFiles={(chosen, files) => setDialog({ folder: chosen, files })}
              t={t}
            />
          ))}
        </ul>
      ) : (
        loaded && (
          <div data-testid="watch-folders-empty-surface" className="file-drop">
            <p>{t("dictate.folders.empty", { defaultValue: "No watched folders yet." })}</p>
            <p className="file-note">
              {t("dictate.folders.emptyExample", {
                defaultValue:
                  "For example, watch an Interviews folder and save each new recording as text, SRT, or VTT.",
              })}
            </p>
            <ActionButton
              variant="outline"
              size="sm"
              disabled={adding}
              onClick={async () => {
                setAdding(true);
                await addWatchFolder();
                setAdding(false);
              }}
            >
              {`+ ${t("dictate.files.addFolder", { defaultValue: "Add folder" })}`}
            </ActionButton>
          </div>
        )
      )}
      {activity.length > 0 && (
        <section className="watch-activity">
          <h4>{t("dictate.folders.activity", { defaultValue: "Recent activity" })}</h4>
          <ul>
            {activity.map((item, index) => (
              <li key={index} className={`watch-activity__item watch-activity__item--${item.stage}`}>
                {`[${item.stage}] ${fileName(item.source_path)}${item.message ? ` — ${item.message}` : ""}`}
              </li>
            ))}
          </ul>
        </section>
      )}
      {dialog && (
        <ExistingFilesDialog folder={dialog.folder} files={dialog.files} onClose={() => setDialog(null)} t={t} />
      )}
    </div>
  );
}
