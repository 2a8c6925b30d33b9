import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWith, unmountAll } from "../settings/settingsTestKit";
import { MODEL_HUB_SCOPE_KEY, MODEL_HUB_TAB_KEY } from "../utils/modelHub";
import {
  SUITES,
  headerHelp,
  metricLabels,
  metricPreference,
  nextSort,
  parseMetricValue,
  realTimePlus,
  sortRows,
  speed,
  suiteRows,
  tintFor,
  type LeaderboardRow,
} from "./leaderboard";
import { ModelTestingSection } from "./ModelTestingSection";

const suite = (id: string) => SUITES.find((s) => s.id === id)!;
const row = (label: string, rank: number | null, metrics: [string, string][]): LeaderboardRow => ({
  rank,
  label,
  modelId: label,
  status: "tested",
  statusLabel: "tested",
  notes: null,
  metrics: metrics.map(([l, value]) => ({ label: l, value })),
  footer: null,
});

describe("TestingPage", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
    localStorage.clear();
  });

  it("the TTS tab's first two rows share a gold #1 and ranks 2 and 3 are doubled too", () => {
    const { ranked } = suiteRows(suite("tts"));
    expect(ranked.slice(0, 2).map((r) => [r.label, r.rank])).toEqual([
      ["Inflect-Micro-v2 ONNX", 1],
      ["System Voice", 1],
    ]);
    expect(ranked.slice(2, 6).map((r) => r.rank)).toEqual([2, 2, 3, 3]);
    expect(metricLabels(ranked).at(-1)).toBe("AA Elo (external)");
    expect(ranked.filter((r) => r.metrics.some((m) => m.label === "AA Elo (external)"))).toHaveLength(6);
  });

  it("speaker isolation has seven ranked rows and nothing unranked; file ASR lists the current engine unranked", () => {
    const speakers = suiteRows(suite("speaker-isolation"));
    expect([speakers.ranked.length, speakers.unranked.length]).toEqual([7, 0]);
    expect(speakers.ranked.every((r) => r.metrics.find((m) => m.label === "Speakers")?.value === "4/4")).toBe(true);
    const files = suiteRows(suite("file-asr"));
    const current = files.unranked.find((r) => r.label === "Current Dictation Engine")!;
    expect([current.rank, current.statusLabel, current.metrics]).toEqual([null, "runtime ready", []]);
    expect(files.ranked[11].metrics.find((m) => m.label === "WER")?.value).toBe("1208.6%");
  });

  it.each([
    [0.012, "83.3× (RTF 0.01)", true],
    [12.147, "0.08× (RTF 12.15)", false],
    [1, "1.00× (RTF 1.00)", false],
    [0.005, "200× (RTF 0.01)", true],
    [0, "n/a", false],
  ])("speed of %d", (rtf, text, badge) => {
    expect(speed(rtf)).toBe(text);
    expect(realTimePlus(text, "Speed")).toBe(badge);
  });

  it.each([
    ["7.1%", 7.1],
    ["1060 (#56)", 1060],
    ["4/4", 1],
    [" 3 / 0 ", 3],
    ["83.3× (RTF 0.01)", 83.3],
    ["mps", null],
    ["n/a", null],
    ["", null],
  ])("parseMetricValue(%j)", (text, wanted) => {
    expect(parseMetricValue(text)).toBe(wanted);
  });

  it.each([
    ["WER", "lower"],
    ["p50", "lower"],
    ["Fallback", "lower"],
    ["Score", "higher"],
    ["AA Elo (external)", "higher"],
    ["Listener preference", "higher"],
    ["Device", "neutral"],
    ["Duration", "neutral"],
    ["Audio", "neutral"],
  ])("the preference of %s is %s", (label, wanted) => {
    expect(metricPreference(label)).toBe(wanted);
  });

  it("first clicks sort WER ascending and Score descending, a second reverses, and missing values stay last", () => {
    const rows = [
      row("a", 1, [
        ["WER", "5.0%"],
        ["Score", "80.0"],
      ]),
      row("b", 2, [
        ["WER", "n/a"],
        ["Score", "n/a"],
      ]),
      row("c", 3, [
        ["WER", "2.0%"],
        ["Score", "90.0"],
      ]),
    ];
    const start = { column: "rank" as const, ascending: true };
    const wer = nextSort(start, { metric: "WER" });
    const scoreSort = nextSort(start, { metric: "Score" });
    expect([wer.ascending, scoreSort.ascending]).toEqual([true, false]);
    expect(sortRows(rows, wer).map((r) => r.label)).toEqual(["c", "a", "b"]);
    expect(sortRows(rows, nextSort(wer, { metric: "WER" })).map((r) => r.label)).toEqual(["a", "c", "b"]);
    expect(sortRows(rows, scoreSort).map((r) => r.label)).toEqual(["c", "a", "b"]);
    expect(sortRows(rows, { column: { metric: "Gone" }, ascending: false }).map((r) => r.label)).toEqual([
      "a",
      "b",
      "c",
    ]);
  });

  it.each([
    ["the best of a lower metric", "1.0%", "WER", ["1.0%", "10.0%", "5.0%"], "success"],
    ["the worst of a lower metric", "10.0%", "WER", ["1.0%", "10.0%", "5.0%"], "danger"],
    ["between", "5.0%", "WER", ["1.0%", "10.0%", "5.0%"], "warning"],
    ["all equal", "4/4", "Speakers", ["4/4", "4/4"], "success"],
    ["a neutral metric", "cpu", "Device", ["cpu"], null],
    ["an unparsed value", "n/a", "Score", ["n/a", "90.0"], null],
  ])("tint: %s", (_, value, label, column, wanted) => {
    expect(tintFor(value, label, column)).toBe(wanted);
  });

  it.each([
    ["Rank", "Rank: #1 is best for this suite."],
    ["Model", null],
  ])("header help for %s", (label, wanted) => {
    expect(headerHelp(label, suite("stt").run.metricGuide)).toBe(wanted);
  });

  it("shows the Live STT tab first, opens a detail line, and sends Speaker Isolation to the hub's analysis scope", async () => {
    await mountWith({}, <ModelTestingSection />, { show_detail_view: { status: "ok", data: null } });
    expect(screen.getByRole("tab", { name: "Live STT" }).getAttribute("aria-selected")).toBe("true");
    const first = screen.getAllByTestId("leaderboard-row")[0];
    fireEvent.click(first);
    expect(document.querySelector("[id^=testing-detail-]")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "Speaker Isolation" }));
    expect(screen.getAllByTestId("leaderboard-row")).toHaveLength(7);
    expect(screen.queryByTestId("unranked")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Manage in Model Hub" }));
    expect([localStorage.getItem(MODEL_HUB_TAB_KEY), localStorage.getItem(MODEL_HUB_SCOPE_KEY)]).toEqual([
      "analysis",
      "analysis",
    ]);
    fireEvent.click(screen.getByRole("tab", { name: "File ASR" }));
    const unranked = screen.getByTestId("unranked");
    expect(within(unranked).getByText("Current Dictation Engine")).toBeTruthy();
    expect(within(unranked).getByLabelText("Unranked")).toBeTruthy();
  });
});
