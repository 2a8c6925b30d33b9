// Meetings: record system audio and the microphone, then transcribe, summarize, reveal and
// delete the saved meetings.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { MeetingCapabilities, MeetingDetail, MeetingSession } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { useShellEvent } from "../lib/useShellEvent";
import { navigateTo } from "../settings/navigate";
import {
  ACTIVE_STATES,
  BUSY_STATES,
  formatMeetingDuration,
  meetingStateLabel,
  permissionLine,
  sizeNote,
  trackLine,
  withSession,
} from "./meetingText";
import "./meetings.css";

export { formatMeetingDuration } from "./meetingText";

type T = ReturnType<typeof useTranslation>["t"];
type Outcome = { status: "ok"; data: unknown } | { status: "error"; error: unknown } | unknown;

const PAGE = 15;
const TITLE_LENGTH = 120;

async function value<D>(call: Promise<{ status: "ok"; data: D } | { status: "error"; error: unknown }>): Promise<D> {
  const result = await call;
  if (result.status === "error") throw new Error(String(result.error));
  return result.data;
}

const failed = (outcome: Outcome): outcome is { status: "error"; error: unknown } =>
  typeof outcome === "object" && outcome !== null && (outcome as { status?: string }).status === "error";

interface MeetingUpdate {
  id: string;
  state: string;
  session?: MeetingSession | null;
}

function useMeetings() {
  const [meetings, setMeetings] = useState<MeetingSession[]>([]);
  const [capabilities, setCapabilities] = useState<MeetingCapabilities | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState<string | null>(null);

  const loadMeetings = useCallback(async () => setMeetings(await value(commands.listMeetings())), []);
  const loadCapabilities = useCallback(async () => setCapabilities(await value(commands.getMeetingCapabilities())), []);

  useEffect(() => {
    for (const load of [loadMeetings, loadCapabilities]) load().catch((failure) => setError(String(failure)));
  }, [loadMeetings, loadCapabilities]);

  // Every button goes through here: one action at a time, its failure in the top alert.
  const run = useCallback(
    async (key: string, action: () => Promise<Outcome>): Promise<boolean> => {
      setRunning(key);
      setError(null);
      let done = false;
      try {
        const outcome = await action();
        if (failed(outcome)) throw new Error(String(outcome.error));
        await loadMeetings();
        done = true;
      } catch (failure) {
        setError(String(failure));
      }
      setRunning(null);
      return done;
    },
    [loadMeetings],
  );

  return { meetings, setMeetings, capabilities, loadCapabilities, loadMeetings, error, running, run };
}

function SegmentList({ detail, t }: { detail: MeetingDetail; t: T }) {
  return (
    <ul
      className="meetings-segments"
      role="list"
      aria-label={t("meetings.segments", { defaultValue: "Transcript segments" })}
      tabIndex={0}
    >
      {detail.segments.map((segment, index) => (
        <li key={index}>
          <p className="meetings-segment__meta">{`${formatMeetingDuration(segment.start_ms)} · ${segment.speaker}`}</p>
          <p>{segment.text}</p>
        </li>
      ))}
    </ul>
  );
}

function TranscriptPanel({ detail, onClose, t }: { detail: MeetingDetail; onClose: () => void; t: T }) {
  return (
    <section className="meetings-card" aria-label={t("meetings.transcript", { defaultValue: "Meeting transcript" })}>
      <div className="meetings-row__head">
        <h3>{detail.session.title}</h3>
        <ActionButton variant="secondary" size="sm" onClick={onClose}>
          {t("meetings.closeTranscript", { defaultValue: "Close transcript" })}
        </ActionButton>
      </div>
      {detail.summary && (
        <>
          <h4>{t("meetings.localSummary", { defaultValue: "Local summary" })}</h4>
          <p className="meetings-summary">{detail.summary}</p>
        </>
      )}
      <p className="meetings-note">
        {t("meetings.transcriptNote", {
          defaultValue:
            "Machine transcript and speaker estimates—verify important statements against the original recordings.",
        })}
      </p>
      <SegmentList detail={detail} t={t} />
    </section>
  );
}

interface RowProps {
  meeting: MeetingSession;
  disabled: boolean;
  confirming: boolean;
  run: (key: string, action: () => Promise<Outcome>) => Promise<boolean>;
  onOpen: (detail: MeetingDetail) => void;
  onConfirm: (id: string | null) => void;
  onDeleted: (id: string) => void;
  onInfo: (text: string) => void;
  t: T;
  language: string;
}

function MeetingRow({
  meeting,
  disabled,
  confirming,
  run,
  onOpen,
  onConfirm,
  onDeleted,
  onInfo,
  t,
  language,
}: RowProps) {
  const busy = BUSY_STATES.has(meeting.state);
  const analysing = meeting.state === "transcribing" || meeting.state === "summarizing";
  const problem = meeting.analysis_error || meeting.error;
  const source = `${meeting.system_source}${meeting.include_microphone ? t("meetings.plusMicrophone", { defaultValue: " + microphone" }) : ""}`;
  const button = (label: string, action: () => Promise<Outcome>, extra = false, then?: () => void) => (
    <ActionButton
      variant="secondary"
      size="sm"
      disabled={disabled || extra}
      onClick={() => void run(meeting.id, action).then((ok) => ok && then?.())}
    >
      {label}
    </ActionButton>
  );
  return (
    <li className="meetings-row">
      <p className="meetings-row__title">{meeting.title}</p>
      <p className="meetings-row__meta">{`${new Date(meeting.created_at).toLocaleString(language || undefined)} · ${formatMeetingDuration(meeting.duration_ms)}`}</p>
      <p className="meetings-row__meta">{`${meetingStateLabel(meeting.state)} · ${source}`}</p>
      {problem && (
        <p role="alert" className="meetings-alert">
          {problem}
        </p>
      )}
      <div className="meetings-row__actions">
        {analysing &&
          button(
            t("meetings.cancelAnalysis", { defaultValue: "Cancel analysis" }),
            () => commands.cancelMeetingAnalysis(meeting.id),
            false,
            () =>
              onInfo(
                t("meetings.cancelRequested", {
                  defaultValue:
                    "Cancellation requested. The current analysis window will finish, then processing will stop. Original audio is preserved.",
                }),
              ),
          )}
        {!ACTIVE_STATES.has(meeting.state) &&
          button(
            meeting.transcript_ready
              ? t("meetings.transcribeAgain", { defaultValue: "Transcribe again" })
              : t("meetings.transcribe", { defaultValue: "Transcribe locally" }),
            () => commands.transcribeMeeting(meeting.id),
            busy,
          )}
        {meeting.transcript_ready && (
          <>
            {button(t("meetings.viewTranscript", { defaultValue: "View transcript and notes" }), async () => {
              const read = await commands.readMeeting(meeting.id);
              if (read.status === "ok") onOpen(read.data);
              return read;
            })}
            {button(
              meeting.summary_ready
                ? t("meetings.regenerateSummary", { defaultValue: "Regenerate local summary" })
                : t("meetings.summarize", { defaultValue: "Create local summary" }),
              () => commands.summarizeMeeting(meeting.id),
              busy,
            )}
          </>
        )}
        {button(t("meetings.reveal", { defaultValue: "Reveal files" }), () => commands.revealMeeting(meeting.id))}
        {!busy && !confirming && (
          <ActionButton variant="secondary" size="sm" disabled={disabled} onClick={() => onConfirm(meeting.id)}>
            {t("common.delete", { defaultValue: "Delete" })}
          </ActionButton>
        )}
      </div>
      {!busy && confirming && (
        <div
          role="group"
          className="meetings-confirm"
          aria-label={t("meetings.confirmDeleting", {
            defaultValue: "Confirm deleting {{title}}",
            title: meeting.title,
          })}
        >
          <p>
            {t("meetings.deleteQuestion", {
              defaultValue:
                "Remove this meeting from the list? Its audio and notes will move to the recoverable Deleted Meetings folder.",
            })}
          </p>
          <ActionButton
            variant="danger"
            size="sm"
            disabled={disabled}
            onClick={() =>
              void run(meeting.id, () => commands.deleteMeeting(meeting.id, true)).then((ok) => {
                if (!ok) return;
                onConfirm(null);
                onDeleted(meeting.id);
                onInfo(
                  t("meetings.deleted", {
                    defaultValue:
                      "Meeting moved to the recoverable meetings/deleted folder inside Wim Dax’s application data. No audio was permanently erased.",
                  }),
                );
              })
            }
          >
            {t("meetings.confirmDelete", { defaultValue: "Confirm delete" })}
          </ActionButton>
          <ActionButton variant="secondary" size="sm" onClick={() => onConfirm(null)}>
            {t("common.cancel", { defaultValue: "Cancel" })}
          </ActionButton>
        </div>
      )}
    </li>
  );
}

function RecordingArea({ state, t }: { state: ReturnType<typeof useMeetings>; t: T }) {
  const { capabilities, meetings, running, run, loadCapabilities } = state;
  const [title, setTitle] = useState("");
  const [source, setSource] = useState(0);
  const [microphone, setMicrophone] = useState("");
  const [includeMicrophone, setIncludeMicrophone] = useState(true);
  if (!capabilities)
    return <p className="meetings-note">{t("meetings.checking", { defaultValue: "Checking recording support…" })}</p>;
  if (!capabilities.supported) {
    return (
      <p className="meetings-note">
        {t("meetings.unsupported", {
          defaultValue:
            "Meeting capture is not available on this computer. Existing saved meetings remain available below.",
        })}
      </p>
    );
  }
  const active = meetings.find((meeting) => ACTIVE_STATES.has(meeting.state));
  const possible = capabilities.screen_permission && (!includeMicrophone || capabilities.microphone_permission);
  const locked = !!active;
  const start = async () => {
    const started = await commands.startMeeting(title, source, microphone, includeMicrophone);
    if (started.status === "ok") setTitle("");
    return started;
  };
  return (
    <>
      <p className="meetings-note">
        {t("meetings.consent", {
          defaultValue:
            "Record only with the participants’ knowledge. Use headphones to keep system audio from echoing into your microphone. No screen images or video are saved.",
        })}
      </p>
      {!possible && (
        <div className="meetings-permissions">
          <p>{permissionLine(capabilities.screen_permission, capabilities.microphone_permission)}</p>
          <ActionButton
            variant="secondary"
            size="sm"
            disabled={running !== null}
            onClick={() => void run("permissions", () => commands.requestMeetingPermissions())}
          >
            {t("meetings.allowPermissions", { defaultValue: "Allow recording permissions" })}
          </ActionButton>
          <p className="meetings-note">
            {t("meetings.permissionHint", {
              defaultValue:
                "Approve access in this computer’s settings. If the system asks for a restart, quit and reopen Wim Dax, then refresh sources.",
            })}
          </p>
        </div>
      )}
      <div className="meetings-form">
        <label>
          {t("meetings.titleLabel", { defaultValue: "Meeting title" })}
          <input
            value={title}
            maxLength={TITLE_LENGTH}
            placeholder={t("meetings.titlePlaceholder", { defaultValue: "Meeting" })}
            disabled={locked}
            onChange={(event) => setTitle(event.target.value)}
          />
        </label>
        <label>
          {t("meetings.sourceLabel", { defaultValue: "System audio source" })}
          <select value={source} disabled={locked} onChange={(event) => setSource(Number(event.target.value))}>
            <option value={0}>
              {t("meetings.allSystemAudio", { defaultValue: "All system audio except Wim Dax" })}
            </option>
            {capabilities.applications.map((app) => (
              <option key={app.id} value={app.id}>
                {app.name}
              </option>
            ))}
          </select>
        </label>
        <label>
          {t("meetings.microphoneLabel", { defaultValue: "Microphone" })}
          <select
            aria-label={t("meetings.microphoneSelect", { defaultValue: "Meeting microphone" })}
            value={microphone}
            disabled={locked || !includeMicrophone}
            onChange={(event) => setMicrophone(event.target.value)}
          >
            <option value="">{t("meetings.systemDefault", { defaultValue: "System default" })}</option>
            {capabilities.microphones.map((mic) => (
              <option key={mic.id} value={mic.id}>
                {mic.name}
              </option>
            ))}
          </select>
        </label>
        <label className="meetings-check">
          <input
            type="checkbox"
            checked={includeMicrophone}
            disabled={locked}
            onChange={(event) => setIncludeMicrophone(event.target.checked)}
          />
          {t("meetings.includeMicrophone", { defaultValue: "Include my microphone as a separate track" })}
        </label>
      </div>
      <p className="meetings-note">{sizeNote(includeMicrophone)}</p>
      <div className="meetings-row__actions">
        {active ? (
          <ActionButton
            variant="danger"
            disabled={running !== null || active.state === "stopping"}
            onClick={() => void run(active.id, () => commands.stopMeeting(active.id))}
          >
            {active.state === "stopping"
              ? t("meetings.states.stopping", { defaultValue: "Saving audio…" })
              : t("meetings.stop", { defaultValue: "Stop and save recording" })}
          </ActionButton>
        ) : (
          <ActionButton disabled={running !== null || !possible} onClick={() => void run("start", start)}>
            {running === "start"
              ? t("meetings.starting", { defaultValue: "Starting…" })
              : t("meetings.start", { defaultValue: "Start meeting recording" })}
          </ActionButton>
        )}
        <ActionButton
          variant="secondary"
          disabled={running !== null || locked}
          onClick={() => void run("refresh", loadCapabilities)}
        >
          {t("meetings.refresh", { defaultValue: "Refresh sources" })}
        </ActionButton>
      </div>
      {active && (
        <div className="meetings-status" aria-live="polite">
          <p>
            {t("meetings.activeStatus", {
              defaultValue: "● {{state}} · {{elapsed}}",
              state: meetingStateLabel(active.state),
              elapsed: formatMeetingDuration(active.duration_ms),
            })}
          </p>
          <p>{trackLine(active)}</p>
          <p>
            {t("meetings.stoppingPreserves", {
              defaultValue: "Stopping preserves the recording. You can delete it afterward.",
            })}
          </p>
        </div>
      )}
    </>
  );
}

export function MeetingsSection() {
  const { t, i18n } = useTranslation();
  const state = useMeetings();
  const { meetings, setMeetings, loadMeetings, running, run, error } = state;
  const [detail, setDetail] = useState<MeetingDetail | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [info, setInfo] = useState<string | null>(null);
  const [shown, setShown] = useState(PAGE);
  const openId = useRef<string | null>(null);
  openId.current = detail?.session.id ?? null;

  useShellEvent<MeetingUpdate>("meeting-updated", ({ payload }) => {
    if (!payload) return;
    if (payload.session) setMeetings((current) => withSession(current, payload.session as MeetingSession));
    else loadMeetings().catch((failure) => console.error("Failed to reload meetings:", failure));
    if (openId.current !== payload.id || BUSY_STATES.has(payload.state)) return;
    commands.readMeeting(payload.id).then(
      (read) => read.status === "ok" && openId.current === payload.id && setDetail(read.data),
      () => {},
    );
  });

  return (
    <div className="meetings">
      <p className="meetings-lead">
        {t("meetings.description", {
          defaultValue:
            "Record system audio and your microphone as separate local tracks, then transcribe and summarize after the meeting.",
        })}
      </p>
      {error && (
        <p role="alert" className="meetings-alert">
          {error}
        </p>
      )}
      <section className="meetings-card" aria-label={t("meetings.newMeeting", { defaultValue: "New meeting" })}>
        <RecordingArea state={state} t={t} />
      </section>
      {detail && <TranscriptPanel detail={detail} onClose={() => setDetail(null)} t={t} />}
      <section className="meetings-card" aria-label={t("meetings.saved", { defaultValue: "Saved meetings" })}>
        <h3>{t("meetings.saved", { defaultValue: "Saved meetings" })}</h3>
        <p className="meetings-note">
          {t("meetings.savedNote", {
            defaultValue:
              "Transcription uses your File Transcription ASR and speaker-label settings. Summaries require a local Refine model. Source labels are not verified identities; no recording is sent to a cloud model.",
          })}
        </p>
        <ActionButton variant="secondary" size="sm" onClick={() => navigateTo("dictate", "file-transcription")}>
          {t("meetings.configureModels", { defaultValue: "Configure transcription and speaker models" })}
        </ActionButton>
        {info && <p role="status">{info}</p>}
        {meetings.length === 0 ? (
          <p className="meetings-note">
            {t("meetings.empty", { defaultValue: "No meetings yet. Choose your sources above to record a meeting." })}
          </p>
        ) : (
          <ul className="meetings-list">
            {meetings.slice(0, shown).map((meeting) => (
              <MeetingRow
                key={meeting.id}
                meeting={meeting}
                disabled={running !== null}
                confirming={confirming === meeting.id}
                run={run}
                onOpen={setDetail}
                onConfirm={setConfirming}
                onDeleted={(id) => openId.current === id && setDetail(null)}
                onInfo={setInfo}
                t={t}
                language={i18n.language}
              />
            ))}
          </ul>
        )}
        {meetings.length > shown && (
          <ActionButton variant="secondary" size="sm" onClick={() => setShown((count) => count + PAGE)}>
            {t("meetings.showMore", { defaultValue: "Show more meetings" })}
          </ActionButton>
        )}
      </section>
    </div>
  );
}
