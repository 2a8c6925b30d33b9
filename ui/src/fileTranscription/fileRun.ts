// The file being transcribed and its result, kept beside the page rather than in it: a run goes on
// while another section is shown, and its result and error are there when the page comes back.
import { useSyncExternalStore } from "react";
import type { EmotionResult, TimedSegment } from "../bindings/types";
import { Observable } from "../stores/observable";

export interface FileRun {
  running: boolean;
  selected: string | null;
  cleanedPath: string | null;
  transcript: string;
  segments: TimedSegment[];
  emotion: EmotionResult | null;
  error: string | null;
}

const EMPTY_RUN: FileRun = {
  running: false,
  selected: null,
  cleanedPath: null,
  transcript: "",
  segments: [],
  emotion: null,
  error: null,
};

class FileRunStore extends Observable<FileRun> {
  change = (change: Partial<FileRun>) => this.update(change);
  /** A new run of `path`: the last one's result and error go. */
  start = (path: string) => this.update({ ...EMPTY_RUN, running: true, selected: path });
}

export const fileRun = new FileRunStore(EMPTY_RUN);

export const useFileRun = () => useSyncExternalStore(fileRun.subscribe, fileRun.getSnapshot);

/** For tests: the page as it is before its first run. */
export function forgetFileRun() {
  fileRun.change(EMPTY_RUN);
}
