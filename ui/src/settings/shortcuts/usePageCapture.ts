// Capture of a new binding from the page's own key events.
import { useEffect, useRef, useState, type RefObject } from "react";
import { commands } from "../../bindings/commands";
import { dataOf } from "../../lib/commandResult";
import { platform } from "../platform";
import { bindingOf, keyName } from "./keyNames";
import { restoreSavedBinding, writeCapturedBinding } from "./bindingWrites";

const logged = (what: string) => (error: unknown) => console.error(what, error);

export function usePageCapture(id: string, current: string | undefined, button: RefObject<HTMLElement | null>) {
  const [capturing, setCapturing] = useState(false);
  const [recorded, setRecorded] = useState<string[]>([]);
  const saved = useRef("");
  const held = useRef(new Set<string>());
  const keys = useRef<string[]>([]);

  const end = () => {
    setCapturing(false);
    setRecorded([]);
    held.current.clear();
    keys.current = [];
    saved.current = "";
  };

  const start = () => {
    if (capturing) return;
    void dataOf(commands.suspendBinding(id)).catch(logged("Failed to suspend binding:"));
    saved.current = current ?? "";
    held.current.clear();
    keys.current = [];
    setRecorded([]);
    setCapturing(true);
  };

  useEffect(() => {
    if (!capturing) return;
    const cancel = async () => {
      const before = saved.current;
      end();
      if (before) await restoreSavedBinding(id, before);
      else await dataOf(commands.resumeBinding(id)).catch(logged("Failed to resume binding:"));
    };
    const down = (event: KeyboardEvent) => {
      event.stopPropagation();
      if (event.repeat) return;
      if (event.key === "Escape") return void cancel();
      event.preventDefault();
      const name = keyName(event, platform());
      held.current.add(name);
      if (!keys.current.includes(name)) {
        keys.current = [...keys.current, name];
        setRecorded(keys.current);
      }
    };
    const up = async (event: KeyboardEvent) => {
      event.stopPropagation();
      event.preventDefault();
      held.current.delete(keyName(event, platform()));
      if (held.current.size > 0 || keys.current.length === 0) return;
      const binding = bindingOf(keys.current);
      const before = saved.current;
      end();
      if (current !== undefined) await writeCapturedBinding(id, binding, before);
    };
    const click = (event: MouseEvent) => {
      if (!button.current?.contains(event.target as Node)) void cancel();
    };
    // Ahead of the page's own shortcuts (the command menu's Ctrl+K), which a captured chord may hold.
    window.addEventListener("keydown", down, true);
    window.addEventListener("keyup", up, true);
    window.addEventListener("click", click);
    return () => {
      window.removeEventListener("keydown", down, true);
      window.removeEventListener("keyup", up, true);
      window.removeEventListener("click", click);
    };
  }, [capturing, id, current, button]);

  return { capturing, shown: bindingOf(recorded), start };
}
