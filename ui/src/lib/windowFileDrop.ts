// Files dragged onto the window from the file manager. The desktop shell reports them to this
// window as its drag-and-drop events with the files' local paths; a page outside the shell (the
// test bridge's browser) reads the same paths from the drop's URI list.
import { useEffect, useRef } from "react";
import { useShellEvent } from "./useShellEvent";

/** The local paths of a `text/uri-list`: comments, other schemes and other hosts are left out. */
export function localPathsOfUriList(uriList: string): string[] {
  const paths: string[] = [];
  for (const line of uriList.split(/\r?\n/)) {
    const entry = line.trim();
    if (!entry || entry.startsWith("#")) continue;
    let url: URL;
    try {
      url = new URL(entry);
    } catch {
      continue;
    }
    if (url.protocol !== "file:" || (url.hostname !== "" && url.hostname !== "localhost")) continue;
    try {
      paths.push(decodeURIComponent(url.pathname));
    } catch {
      continue;
    }
  }
  return paths;
}

export interface FileDropHandlers {
  onDragChange: (over: boolean) => void;
  onDrop: (paths: string[]) => void;
}

const carriesFiles = (event: DragEvent) => {
  const types = Array.from(event.dataTransfer?.types ?? []);
  return types.includes("Files") || types.includes("text/uri-list");
};

// The shell's web view keeps file drops to itself only while a section here reads them.
let claims = 0;
function claimShellDrops(change: 1 | -1) {
  const before = claims > 0;
  claims += change;
  if (before === claims > 0) return;
  try {
    window.webkit?.messageHandlers?.fileDrop?.postMessage(claims > 0);
  } catch {
    // Outside the shell the page's own drop events serve.
  }
}

interface DragPayload {
  paths?: unknown;
}

/** Follows file drags over the whole window while the calling section is shown. */
export function useWindowFileDrop(handlers: FileDropHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;
  useShellEvent("drag-enter", () => latest.current.onDragChange(true));
  useShellEvent("drag-over", () => latest.current.onDragChange(true));
  useShellEvent("drag-leave", () => latest.current.onDragChange(false));
  useShellEvent<DragPayload>("drag-drop", ({ payload }) => {
    latest.current.onDragChange(false);
    const paths = Array.isArray(payload?.paths)
      ? payload.paths.filter((path): path is string => typeof path === "string")
      : [];
    latest.current.onDrop(paths);
  });
  useEffect(() => {
    claimShellDrops(1);
    return () => claimShellDrops(-1);
  }, []);
  useEffect(() => {
    const over = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      latest.current.onDragChange(true);
    };
    const leave = (event: DragEvent) => {
      // Leaving a child for another child is not leaving the window.
      if (event.relatedTarget) return;
      latest.current.onDragChange(false);
    };
    const drop = (event: DragEvent) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      latest.current.onDragChange(false);
      latest.current.onDrop(localPathsOfUriList(event.dataTransfer?.getData("text/uri-list") ?? ""));
    };
    window.addEventListener("dragenter", over);
    window.addEventListener("dragover", over);
    window.addEventListener("dragleave", leave);
    window.addEventListener("drop", drop);
    return () => {
      window.removeEventListener("dragenter", over);
      window.removeEventListener("dragover", over);
      window.removeEventListener("dragleave", leave);
      window.removeEventListener("drop", drop);
    };
  }, []);
}
