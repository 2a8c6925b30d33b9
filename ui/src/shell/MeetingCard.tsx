// The card above the sidebar footer while a meeting is being recorded.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { useShellEvent } from "../lib/useShellEvent";

const LIVE = new Set(["starting", "recording", "stopping"]);

interface Meeting {
  id: string;
  state: string;
}

function useLiveMeeting(): Meeting | null {
  const [meeting, setMeeting] = useState<Meeting | null>(null);
  useEffect(() => {
    let cancelled = false;
    commands.listMeetings().then(
      (result) => {
        if (cancelled || result.status !== "ok") return;
        const live = result.data.find((m) => LIVE.has(m.state));
        if (live) setMeeting({ id: live.id, state: live.state });
      },
      (error) => console.error("Failed to load meetings:", error),
    );
    return () => {
      cancelled = true;
    };
  }, []);
  useShellEvent<Meeting>("meeting-updated", ({ payload }) => {
    if (!payload) return;
    if (LIVE.has(payload.state)) setMeeting({ id: payload.id, state: payload.state });
    else setMeeting((current) => (current?.id === payload.id ? null : current));
  });
  return meeting;
}

export function MeetingCard() {
  const { t } = useTranslation();
  const meeting = useLiveMeeting();
  const [stopping, setStopping] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!meeting) return null;
  const busy = stopping || meeting.state === "stopping";

  const stop = async () => {
    setStopping(true);
    setError(null);
    try {
      const result = await commands.stopMeeting(meeting.id);
      if (result.status === "error") setError(String(result.error));
    } catch (failure) {
      setError(String(failure));
    }
    setStopping(false);
  };

  return (
    <div className="shell-meeting-card" role="status">
      <p>{t("meetings.meetingRecording", { defaultValue: "● Meeting recording" })}</p>
      <ActionButton variant="danger" size="sm" disabled={busy} onClick={() => void stop()}>
        {busy
          ? t("meetings.savingAudio", { defaultValue: "Saving audio…" })
          : t("meetings.stopMeeting", { defaultValue: "Stop meeting" })}
      </ActionButton>
      {error && <p className="shell-meeting-card__error">{error}</p>}
    </div>
  );
}
