// Capture through the shell's own key back end, which reports the keys by event.
import { useEffect, useRef, useState, type RefObject } from "react";
import { commands } from "../../bindings/commands";
import { listenSafely } from "../../lib/listenSafely";
import { dataOf } from "../../lib/commandResult";
import { restoreSavedBinding, toastStartFailure, writeCapturedBinding } from "./bindingWrites";

interface TolvaKeysEvent {
  hotkey_string: string;
  is_key_down: boolean;
}

const stopRecording = () =>
  dataOf(commands.stopTolvaKeysRecording()).catch((error) => console.error("Failed to stop key recording:", error));

export function useBackendCapture(id: string, current: string | undefined, button: RefObject<HTMLElement | null>) {
  const [capturing, setCapturing] = useState(false);
  const [reported, setReported] = useState("");
  const saved = useRef("");

  const start = async () => {
    if (capturing) return;
    saved.current = current ?? "";
    try {
      await dataOf(commands.startTolvaKeysRecording(id));
      setReported("");
      setCapturing(true);
    } catch (error) {
      toastStartFailure(error);
    }
  };

  useEffect(() => {
    if (!capturing) return;
    let text = "";
    let done = false;
    let unsubscribe = () => {};
    const finish = () => {
      done = true;
      unsubscribe();
      setCapturing(false);
      setReported("");
      void stopRecording();
    };
    const onKeys = async ({ hotkey_string, is_key_down }: TolvaKeysEvent) => {
      if (done) return;
      if (is_key_down) {
        if (hotkey_string) setReported((text = hotkey_string));
        return;
      }
      if (!text) return;
      const before = saved.current;
      await writeCapturedBinding(id, text, before);
      finish();
    };
    const cancel = () => {
      if (done) return;
      finish();
      if (saved.current) void restoreSavedBinding(id, saved.current);
    };
    void listenSafely<TolvaKeysEvent>("tolva-keys-event", (event) => void onKeys(event.payload)).then((stop) => {
      if (done) stop();
      else unsubscribe = stop;
    });
    // The shell reports the keys; in the page they only cancel, ahead of the page's own shortcuts.
    const key = (event: KeyboardEvent) => {
      event.stopPropagation();
      event.preventDefault();
      if (event.key === "Escape") cancel();
    };
    const click = (event: MouseEvent) => {
      if (!button.current?.contains(event.target as Node)) cancel();
    };
    window.addEventListener("keydown", key, true);
    window.addEventListener("click", click);
    return () => {
      window.removeEventListener("keydown", key, true);
      window.removeEventListener("click", click);
      // Leaving the row ends a capture that is still running.
      if (!done) {
        done = true;
        unsubscribe();
        void stopRecording();
      }
    };
  }, [capturing, id, button]);

  return { capturing, shown: reported, start: () => void start() };
}
