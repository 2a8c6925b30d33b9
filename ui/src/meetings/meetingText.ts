// Meeting states, durations and the recording area's texts.
import type { MeetingSession } from "../bindings/types";
import { translate } from "../stores/translate";

export const ACTIVE_STATES = new Set(["starting", "recording", "stopping"]);
export const BUSY_STATES = new Set([...ACTIVE_STATES, "transcribing", "summarizing"]);

// keys: meetings.states
const STATE_LABELS: Record<string, string> = {
  starting: "Starting recording…",
  recording: "Recording",
  stopping: "Saving audio…",
  recorded: "Audio saved",
  interrupted: "Needs attention",
  transcribing: "Transcribing locally…",
  summarizing: "Creating local summary…",
  ready: "Ready",
};

export function meetingStateLabel(state: string): string {
  const label = STATE_LABELS[state];
  return label ? translate(`meetings.states.${state}`, label) : state;
}

/** Hours (not wrapped at 24), minutes and seconds, two digits each. */
export function formatMeetingDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(Math.floor(total / 3600))}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}

/** Newest first; `session` replaces the listed one with its id or joins the list. */
export function withSession(meetings: MeetingSession[], session: MeetingSession): MeetingSession[] {
  return [...meetings.filter((meeting) => meeting.id !== session.id), session].sort(
    (a, b) => b.created_at - a.created_at,
  );
}

export function sizeNote(includeMicrophone: boolean): string {
  return translate(
    "meetings.sizeNote",
    "About {{size}} MB per hour including the mixdown. Eight-hour limit. Audio stays in Wim Dax’s Meetings folder; no automatic deletion.",
    { size: includeMicrophone ? 346 : 230 },
  );
}

export function permissionLine(screen: boolean, microphone: boolean): string {
  const system = screen
    ? translate("meetings.permission.systemAllowed", "System audio: Allowed")
    : translate("meetings.permission.systemNeeded", "System audio: Permission needed");
  const mic = microphone
    ? translate("meetings.permission.microphoneAllowed", ". Microphone: Allowed")
    : translate("meetings.permission.microphoneNeeded", ". Microphone: Permission needed when included");
  return `${system}${mic}.`;
}

/** The active meeting's second status line: source, and whether each track receives audio. */
export function trackLine(meeting: MeetingSession): string {
  const receiving = translate("meetings.track.receiving", "receiving");
  const waiting = translate("meetings.track.waiting", "waiting");
  const system = `${meeting.system_source} · ${translate("meetings.track.system", "System audio")} ${meeting.system?.received_frames > 0 ? receiving : waiting}`;
  if (!meeting.include_microphone) return system;
  const mic =
    meeting.microphone?.received_frames > 0
      ? translate("meetings.track.microphoneReceiving", "Microphone receiving")
      : translate("meetings.track.microphoneWaiting", "Microphone waiting");
  return `${system} · ${mic}`;
}
