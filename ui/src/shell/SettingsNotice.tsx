// Tells that the settings could not be saved, or that stored values could not be read, in the
// shell's own sentences.
import { useEffect, useState } from "react";
import { commands } from "../bindings/commands";
import { useShellEvent } from "../lib/useShellEvent";
import { Notice } from "../settings/Notice";

function sentencesOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((item): item is string => typeof item === "string") : [];
}

/** What the shell knows now, then every change it announces. */
export function useSettingsNotices(): string[] {
  const [notices, setNotices] = useState<string[]>([]);
  useShellEvent("settings-notices-changed", ({ payload }) => setNotices(sentencesOf(payload)));
  useEffect(() => {
    let active = true;
    commands
      .getSettingsNotices()
      .then((listed) => active && setNotices(sentencesOf(listed)))
      .catch((reason) => console.warn("Failed to read the settings notices:", reason));
    return () => {
      active = false;
    };
  }, []);
  return notices;
}

export function SettingsNotice() {
  const notices = useSettingsNotices();
  if (notices.length === 0) return null;
  return (
    <div className="shell-notices" data-testid="settings-notices">
      {notices.map((text) => (
        <Notice key={text} variant="warning">
          <p>{text}</p>
        </Notice>
      ))}
    </div>
  );
}
