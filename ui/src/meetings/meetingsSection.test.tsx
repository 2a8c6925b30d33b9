import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { MeetingCapabilities, MeetingSession } from "../bindings/types";
import { emitShellEvent, type Answer } from "../testing/fakeBridge";
import { pageCoreForEachTest } from "../testing/pageCore";
import { formatMeetingDuration, MeetingsSection } from "./MeetingsSection";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

const track = (received_frames = 0) => ({
  frames: received_frames,
  received_frames,
  inserted_silence_frames: 0,
  overlap_frames: 0,
  first_timestamp_us: null,
  source_sample_rates: [],
  source_channel_counts: [],
  peak: 0,
});

function meeting(id: string, fields: Partial<MeetingSession> = {}): MeetingSession {
  return {
    id,
    title: `Meeting ${id}`,
    created_at: 1_770_000_000_000,
    state: "recorded",
    error: null,
    system_source: "All system audio",
    system_process_id: 0,
    microphone_id: "",
    include_microphone: true,
    sample_rate: 48000,
    duration_ms: 60_000,
    dropped_buffers: 0,
    system: track(),
    microphone: track(),
    transcript_ready: false,
    summary_ready: false,
    analysis_error: null,
    backend: "pulse",
    ...fields,
  } as MeetingSession;
}

const capabilities = (fields: Partial<MeetingCapabilities> = {}): MeetingCapabilities => ({
  supported: true,
  screen_permission: true,
  microphone_permission: true,
  applications: [{ id: 42, name: "Video call" }] as MeetingCapabilities["applications"],
  microphones: [{ id: "usb", name: "USB microphone" }],
  ...fields,
});

describe("MeetingsSection", () => {
  const page = pageCoreForEachTest(() => ({ list_meetings: ok([]), get_meeting_capabilities: ok(capabilities()) }));
  const callsOf = page.calls;
  const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
  const rows = () => document.querySelectorAll(".meetings-row");

  async function open() {
    render(<MeetingsSection />);
    await pause();
    await pause();
  }

  it.each([
    [3_725_000, "01:02:05"],
    [90_000_000, "25:00:00"],
    [0, "00:00:00"],
    [999, "00:00:00"],
  ])("formats %d ms as %s", (ms, text) => {
    expect(formatMeetingDuration(ms)).toBe(text);
  });

  it("shows the shell's error and the empty list when the meeting commands are missing", async () => {
    delete page.core.table.list_meetings;
    await open();
    expect(screen.getByRole("alert").textContent).toBe("Error: Command list_meetings not found");
    expect(screen.getByText("No meetings yet. Choose your sources above to record a meeting.")).toBeTruthy();
  });

  it.each([
    [
      { supported: false },
      "Meeting capture is not available on this computer. Existing saved meetings remain available below.",
    ],
    [{ screen_permission: false }, "System audio: Permission needed. Microphone: Allowed."],
    [{ microphone_permission: false }, "System audio: Allowed. Microphone: Permission needed when included."],
  ])("tells the capabilities %j", async (fields, text) => {
    page.core.table.get_meeting_capabilities = ok(capabilities(fields));
    await open();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("allows recording with screen permission alone once the microphone is left out, and sizes it at 230 MB per hour", async () => {
    page.core.table.get_meeting_capabilities = ok(capabilities({ microphone_permission: false }));
    await open();
    expect(button("Start meeting recording").disabled).toBe(true);
    expect(screen.getByText(/^About 346 MB per hour/)).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox", { name: "Include my microphone as a separate track" }));
    expect(button("Start meeting recording").disabled).toBe(false);
    expect(screen.getByText(/^About 230 MB per hour/)).toBeTruthy();
    expect((screen.getByRole("combobox", { name: "Meeting microphone" }) as HTMLSelectElement).disabled).toBe(true);
  });

  it("starts with the form's values, clears the title, and keeps the values when the start fails", async () => {
    page.core.table.start_meeting = refused("No monitor source");
    await open();
    fireEvent.change(screen.getByRole("textbox", { name: "Meeting title" }), { target: { value: "Budget" } });
    fireEvent.change(screen.getByRole("combobox", { name: "System audio source" }), { target: { value: "42" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Meeting microphone" }), { target: { value: "usb" } });
    fireEvent.click(button("Start meeting recording"));
    await pause();
    expect(callsOf("start_meeting")).toEqual([
      { title: "Budget", processId: 42, microphoneId: "usb", includeMicrophone: true },
    ]);
    expect(screen.getByRole("alert").textContent).toBe("Error: No monitor source");
    expect((screen.getByRole("textbox", { name: "Meeting title" }) as HTMLInputElement).value).toBe("Budget");
    page.core.table.start_meeting = ok(meeting("m1", { state: "starting" }));
    fireEvent.click(button("Start meeting recording"));
    await pause();
    expect(screen.queryByRole("alert")).toBeNull();
    expect((screen.getByRole("textbox", { name: "Meeting title" }) as HTMLInputElement).value).toBe("");
  });

  it("shows the active meeting's status and stops it", async () => {
    page.core.table.list_meetings = ok([
      meeting("live", { state: "recording", duration_ms: 3_725_000, system: track(10), microphone: track(0) }),
    ]);
    page.core.table.stop_meeting = ok();
    await open();
    expect(screen.getByText("● Recording · 01:02:05")).toBeTruthy();
    expect(screen.getByText("All system audio · System audio receiving · Microphone waiting")).toBeTruthy();
    expect((screen.getByRole("textbox", { name: "Meeting title" }) as HTMLInputElement).disabled).toBe(true);
    expect(button("Refresh sources").disabled).toBe(true);
    fireEvent.click(button("Stop and save recording"));
    await pause();
    expect(callsOf("stop_meeting")).toEqual([{ id: "live" }]);
  });

  it("adds an unlisted newest session at the top and reloads on an update without one", async () => {
    page.core.table.list_meetings = ok([meeting("old", { created_at: 1 })]);
    await open();
    act(() =>
      emitShellEvent("meeting-updated", {
        id: "new",
        state: "recording",
        session: meeting("new", { created_at: 2, state: "recording" }),
      }),
    );
    expect([...rows()].map((row) => row.querySelector(".meetings-row__title")?.textContent)).toEqual([
      "Meeting new",
      "Meeting old",
    ]);
    const lists = callsOf("list_meetings").length;
    act(() => emitShellEvent("meeting-updated", { id: "old", state: "ready" }));
    await pause();
    expect(callsOf("list_meetings").length).toBe(lists + 1);
  });

  it("lists 15 meetings, then 30, then all 40 without the button", async () => {
    page.core.table.list_meetings = ok(
      Array.from({ length: 40 }, (_, i) => meeting(`m${i}`, { created_at: 1000 - i })),
    );
    await open();
    const counts = [rows().length];
    for (let press = 0; press < 2; press++) {
      fireEvent.click(button("Show more meetings"));
      counts.push(rows().length);
    }
    expect(counts).toEqual([15, 30, 40]);
    expect(screen.queryByRole("button", { name: "Show more meetings" })).toBeNull();
  });

  it.each([
    [
      "summarizing",
      ["Cancel analysis", "Transcribe again", "View transcript and notes", "Create local summary", "Reveal files"],
      ["Transcribe again", "Create local summary"],
    ],
    ["ready", ["Transcribe again", "View transcript and notes", "Create local summary", "Reveal files", "Delete"], []],
    ["recording", ["View transcript and notes", "Create local summary", "Reveal files"], ["Create local summary"]],
  ])("offers a %s meeting with a transcript %j, with %j disabled", async (state, names, disabled) => {
    page.core.table.list_meetings = ok([meeting("one", { state, transcript_ready: true })]);
    await open();
    const row = within(rows()[0] as HTMLElement);
    const shown = row.getAllByRole("button");
    expect(shown.map((b) => b.textContent)).toEqual(names);
    expect(shown.filter((b) => (b as HTMLButtonElement).disabled).map((b) => b.textContent)).toEqual(disabled);
  });

  it("disables every action while one runs and reports a cancellation", async () => {
    let finish: (answer: Answer) => void = () => {};
    page.core.table.list_meetings = ok([meeting("one", { state: "transcribing" }), meeting("two")]);
    page.core.table.cancel_meeting_analysis = () => new Promise<Answer>((resolve) => (finish = resolve)) as never;
    await open();
    fireEvent.click(button("Cancel analysis"));
    await pause();
    const enabled = screen
      .getAllByRole("button")
      .filter((b) => !(b as HTMLButtonElement).disabled)
      .map((b) => b.textContent);
    expect(enabled).toEqual(["Configure transcription and speaker models"]);
    finish(ok());
    await pause();
    expect(screen.getByRole("status").textContent).toMatch(/^Cancellation requested\./);
  });

  it("opens the transcript, re-reads it only after a non-busy update, and closes it when the meeting is deleted", async () => {
    const detail = (summary: string) =>
      ok({
        session: meeting("one", { transcript_ready: true }),
        summary,
        segments: [{ start_ms: 3_725_000, end_ms: 3_730_000, speaker: "Ana", text: "Let us start." }],
      });
    page.core.table.list_meetings = ok([meeting("one", { transcript_ready: true })]);
    page.core.table.read_meeting = detail("First notes");
    page.core.table.delete_meeting = ok();
    await open();
    fireEvent.click(button("View transcript and notes"));
    await pause();
    const panel = within(screen.getByRole("region", { name: "Meeting transcript" }));
    expect(panel.getByText("First notes")).toBeTruthy();
    expect(panel.getByText("01:02:05 · Ana")).toBeTruthy();
    page.core.table.read_meeting = detail("Second notes");
    act(() =>
      emitShellEvent("meeting-updated", {
        id: "one",
        state: "summarizing",
        session: meeting("one", { state: "summarizing", transcript_ready: true }),
      }),
    );
    await pause();
    expect(callsOf("read_meeting")).toHaveLength(1);
    act(() =>
      emitShellEvent("meeting-updated", {
        id: "one",
        state: "ready",
        session: meeting("one", { state: "ready", transcript_ready: true }),
      }),
    );
    await pause();
    expect(callsOf("read_meeting")).toHaveLength(2);
    expect(screen.getByText("Second notes")).toBeTruthy();

    fireEvent.click(button("Delete"));
    const confirm = within(screen.getByRole("group", { name: "Confirm deleting Meeting one" }));
    fireEvent.click(confirm.getByRole("button", { name: "Confirm delete" }));
    await pause();
    expect(callsOf("delete_meeting")).toEqual([{ id: "one", confirmed: true }]);
    expect(screen.queryByRole("region", { name: "Meeting transcript" })).toBeNull();
    expect(screen.getByRole("status").textContent).toMatch(
      /^Meeting moved to the recoverable meetings\/deleted folder/,
    );
  });
});
