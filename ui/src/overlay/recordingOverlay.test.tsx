import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { Profiler } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge, type AnswerTable } from "../testing/fakeBridge";
import { LevelMeter, type BarPainter } from "./levelMeter";
import { initialOverlayState, overlayReducer } from "./overlayState";
import { RecordingOverlay } from "./RecordingOverlay";
import { DrawnSignal, startWindowSurface } from "./windowSurface";

// The payloads as the shell sends them: the dictation's show with the stored style name, the
// recorder's sixteen band levels (null for a level that was not finite), the tracker's
// correction, the text rules' resolved rule and the capture loop's capture.
const show = (state: string, style: string, mode = "dictate") => ({ state, style, mode });
const BANDS = [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 0.9, 0.8, null, 0.6, 0.5, 0.4];
const correction = (confidence: number | null, additionalCount: number) => ({
  original: "Wim Dacks",
  corrected: "Wim Dax",
  confidence,
  additionalCount,
});
const RESOLVED_RULE = {
  rule_id: "rule-1",
  rule_name: "Formal email",
  matched_bundle_id: "org.gnome.Evolution",
  matched_app_name: "Evolution",
  matched_url: null,
  matched_url_pattern: null,
  overrides: {},
};
const CAPTURE = { captured_at_ms: 1_765_000_000_000 };

const ok = (data: unknown) => ({ status: "ok" as const, data });
const READS: AnswerTable = {
  get_app_settings: ok({ screen_context_enabled: true }),
  get_screen_context_diagnostics: ok({ status: "ready" }),
  cancel_operation: ok(null),
  show_detail_view: ok(null),
};

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const send = (event: string, payload: unknown = null) => act(() => emitShellEvent(event, payload));

let core: FakeCore;

async function mount(table: AnswerTable = {}, meter = new LevelMeter(), drawn?: DrawnSignal) {
  core = new FakeCore({ ...READS, ...table });
  installWebkitBridge(core, "recording_overlay");
  let commits = 0;
  const view = render(
    <I18nextProvider i18n={createTranslator()}>
      <Profiler id="overlay" onRender={() => commits++}>
        <RecordingOverlay meter={meter} drawn={drawn} />
      </Profiler>
    </I18nextProvider>,
  );
  await settle();
  const overlay = () => view.container.querySelector<HTMLElement>(".recording-overlay")!;
  return {
    ...view,
    meter,
    overlay,
    commits: () => commits,
    has: (selector: string) => overlay().querySelector(selector) !== null,
    text: (selector: string) => overlay().querySelector(selector)?.textContent ?? null,
    status: () => screen.getByRole("status").textContent,
  };
}

// A 2D context that keeps the bars of the last frame.
function installPainter() {
  const frames: number[][] = [];
  let bars: number[] = [];
  const painter: BarPainter = {
    fillStyle: "",
    clearRect: () => {
      bars = [];
      frames.push(bars);
    },
    beginPath: () => {},
    roundRect: (_x: number, _y: number, _w: number, h: number | unknown) => void bars.push(h as number),
    fill: () => {},
  } as unknown as BarPainter;
  vi.spyOn(HTMLCanvasElement.prototype, "clientWidth", "get").mockReturnValue(60);
  vi.spyOn(HTMLCanvasElement.prototype, "clientHeight", "get").mockReturnValue(14);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(painter as unknown as CanvasRenderingContext2D);
  return frames;
}

describe("OverlayPage", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    // jsdom draws nothing; the drawing test gives a context of its own.
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
    removeBridge();
  });

  it("reads the screen-context setting and status once at start", async () => {
    const page = await mount();
    expect(core.calls.map((call) => call.cmd)).toEqual([
      "get_app_settings",
      "get_screen_context_diagnostics",
      "get_binding_clashes",
    ]);
    send("show-overlay", show("recording", "detailed"));
    send("screen-context-capture", CAPTURE);
    expect(page.has(".overlay-pulse")).toBe(true);
  });

  it.each([
    ["the setting is off", { get_app_settings: ok({ screen_context_enabled: false }) }],
    ["the app is excluded", { get_screen_context_diagnostics: ok({ status: "excluded_app" }) }],
    ["capture is disabled", { get_screen_context_diagnostics: ok({ status: "disabled" }) }],
  ])("shows no pulse when at start %s", async (_case, table) => {
    const page = await mount(table);
    send("show-overlay", show("recording", "detailed"));
    send("screen-context-capture", CAPTURE);
    expect(page.has(".overlay-pulse")).toBe(false);
  });

  it("logs failed start-up reads and keeps screen context on", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const page = await mount({
      get_app_settings: { status: "error", error: "Settings store unavailable" },
      get_screen_context_diagnostics: { status: "error", error: "Command not found" },
    });
    expect(warn).toHaveBeenCalledWith("Failed to read screen context setting:", "Settings store unavailable");
    expect(warn).toHaveBeenCalledWith("Failed to read screen context diagnostics:", "Command not found");
    send("show-overlay", show("recording", "detailed"));
    send("screen-context-capture", CAPTURE);
    expect(page.has(".overlay-pulse")).toBe(true);
  });

  it("shows the overlay in the style of each show and hides it on hide-overlay", async () => {
    const page = await mount();
    expect(page.overlay().dataset.visible).toBe("false");
    for (const [style, modifier] of [
      ["compact", "recording-overlay--compact"],
      ["minimal", "recording-overlay--minimal"],
      ["notch", "recording-overlay--notch"],
      ["detailed", null],
    ] as const) {
      send("show-overlay", show("recording", style));
      expect(page.overlay().dataset.visible).toBe("true");
      const classes = [...page.overlay().classList].filter((c) => c.startsWith("recording-overlay--"));
      expect(classes).toEqual(modifier ? [modifier] : []);
    }
    expect(page.overlay().classList.contains("is-interactive")).toBe(true);
    send("show-overlay", show("transcribing", "detailed"));
    expect(page.overlay().classList.contains("is-interactive")).toBe(false);
    send("hide-overlay");
    expect(page.overlay().dataset.visible).toBe("false");
    expect(page.overlay().getAttribute("aria-hidden")).toBe("true");
  });

  it("tells the shell it has drawn only after frames painted with the overlay shown", async () => {
    const drawn = new DrawnSignal();
    await mount({}, new LevelMeter(), drawn);
    const answers: string[] = [];
    const ask = (name: string) => void drawn.drawn().then(() => answers.push(name));
    const frames = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

    ask("first show");
    await frames(200);
    expect(answers).toEqual([]);
    send("show-overlay", show("recording", "compact"));
    await frames(0);
    expect(answers).toEqual([]);
    await frames(100);
    expect(answers).toEqual(["first show"]);

    send("hide-overlay");
    await frames(0);
    ask("correction");
    await frames(200);
    expect(answers).toEqual(["first show"]);
    send("show-correction-overlay", correction(0.9, 0));
    await frames(100);
    expect(answers).toEqual(["first show", "correction"]);
  });

  it("offers the shell's hook while mounted and fills a window that cannot be see-through", async () => {
    const page = await mount({}, new LevelMeter(), new DrawnSignal());
    expect(typeof window.__WIM_DAX_OVERLAY_DRAWN__).toBe("function");
    page.unmount();
    expect(window.__WIM_DAX_OVERLAY_DRAWN__).toBeUndefined();

    startWindowSurface();
    expect(document.documentElement.dataset.window).toBeUndefined();
    window.__WIM_DAX_OPAQUE_WINDOW__ = true;
    startWindowSurface();
    expect(document.documentElement.dataset.window).toBe("opaque");
    delete window.__WIM_DAX_OPAQUE_WINDOW__;
    delete document.documentElement.dataset.window;
  });

  it("takes dictate as the mode of a show without one", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "minimal", "rewrite_selection"));
    expect(page.text(".overlay-glyph")).toBe("E");
    expect(page.has(".overlay-dot")).toBe(false);
    send("show-overlay", { state: "recording", style: "minimal" });
    expect(page.has(".overlay-glyph")).toBe(false);
    expect(page.overlay().querySelector(".overlay-dot")!.className).toBe("overlay-dot overlay-dot--recording");
    send("overlay-mode", { mode: "rewrite_selection" });
    expect(page.text(".overlay-glyph")).toBe("E");
    expect(page.overlay().classList.contains("recording-overlay--selection-edit")).toBe(true);
  });

  it.each([
    ["recording", "overlay-dot--recording"],
    ["transcribing", "overlay-dot--transcribing"],
    ["processing", "overlay-dot--processing"],
    ["refining", "overlay-dot--processing"],
  ])("draws the minimal dot of %s as %s", async (phase, dot) => {
    const page = await mount();
    send("show-overlay", show(phase, "minimal"));
    expect(page.overlay().querySelector(".overlay-dot")!.classList.contains(dot)).toBe(true);
    expect(page.has("canvas")).toBe(false);
  });

  it.each([
    [null, "dictate", "recording", "Recording"],
    [null, "dictate", "transcribing", "Transcribing..."],
    [null, "dictate", "processing", "Processing..."],
    [null, "dictate", "polishing", "Processing..."],
    [null, "rewrite_selection", "recording", "Editing selection"],
    [null, "rewrite_selection", "transcribing", "Transcribing selection edit"],
    [null, "rewrite_selection", "processing", "Applying selection edit"],
    [correction(0.9, 0), "dictate", "processing", "Correction preview"],
    [correction(0.9, 0), "rewrite_selection", "recording", "Correction preview"],
  ])("announces %j in %s while %s as %s", async (learned, mode, phase, label) => {
    const page = await mount();
    send("show-overlay", show(phase, "compact", mode));
    if (learned) send("show-correction-overlay", learned);
    expect(page.status()).toBe(label);
  });

  it("shows the status text in the detailed style once recording ends", async () => {
    const page = await mount();
    send("show-overlay", show("transcribing", "detailed", "rewrite_selection"));
    expect(page.text(".overlay-status-text")).toBe("Transcribing selection edit");
    expect(page.has("canvas")).toBe(false);
    expect(page.has(".overlay-cancel")).toBe(false);
  });

  it("says a delivered dictation is not in the history yet, as each style has room for, until the next show", async () => {
    const page = await mount();
    const sentence =
      "Not saved to history: Failed to write recording: No space left on device (os error 28). The text was delivered and is kept until it can be saved.";
    send("history-save-failed", "Failed to write recording: No space left on device (os error 28).");
    const shown = (selector: string) => page.overlay().querySelector<HTMLElement>(selector);
    send("show-overlay", show("save-failed", "compact"));
    expect(shown(".overlay-notice__reason")?.textContent).toBe("Not saved");
    expect(shown(".overlay-notice__reason")?.title).toBe(sentence);
    expect(page.status()).toBe(sentence);
    expect(page.has("canvas")).toBe(false);
    send("show-overlay", show("save-failed", "minimal"));
    expect(shown(".overlay-dot--save-failed")?.title).toBe(sentence);
    send("show-overlay", show("save-failed", "detailed"));
    expect(page.text(".overlay-notice")).toBe(sentence);

    send("show-overlay", show("recording", "compact"));
    expect(page.has(".overlay-notice__reason")).toBe(false);
    send("show-overlay", show("save-failed", "compact"));
    expect(page.status()).toBe("Not saved to history. The text was delivered and is kept until it can be saved.");
  });

  it("shows a correction learned while hidden as the detailed card until the next show", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "compact"));
    send("hide-overlay");
    send("show-correction-overlay", correction(0.82, 0));
    expect(page.overlay().dataset.visible).toBe("true");
    expect([...page.overlay().classList]).toEqual(["recording-overlay", "recording-overlay--correction"]);
    expect(page.text(".overlay-correction__title")).toBe("Added correction");
    expect(page.text(".overlay-correction__pair")).toBe("Wim Dacks->Wim Dax");
    expect(page.text(".overlay-correction__confidence")).toBe("Confidence 82%");

    send("show-overlay", show("recording", "compact"));
    expect(page.has(".overlay-correction__title")).toBe(false);
    expect(page.overlay().classList.contains("recording-overlay--compact")).toBe(true);
  });

  it("shows a notice whole, wrapped on the card's surface, announced, until the overlay hides", async () => {
    const page = await mount();
    send("show-overlay", show("transcribing", "compact"));
    send("show-notice-overlay", { text: "Copied; press Ctrl+V to paste" });
    expect(page.overlay().dataset.visible).toBe("true");
    expect([...page.overlay().classList]).toEqual([
      "recording-overlay",
      "recording-overlay--correction",
      "recording-overlay--notice",
    ]);
    expect(page.text(".overlay-notice")).toBe("Copied; press Ctrl+V to paste");
    expect(page.status()).toBe("Copied; press Ctrl+V to paste");
    expect(page.has("canvas")).toBe(false);

    send("hide-overlay");
    expect(page.overlay().dataset.visible).toBe("false");
    send("show-overlay", show("recording", "compact"));
    expect(page.has(".overlay-notice")).toBe(false);
  });

  it.each([
    [1.37, 0, "Confidence 100%"],
    [-0.2, 0, "Confidence 0%"],
    [0.456, 0, "Confidence 46%"],
    [null, 0, "Confidence 0%"],
    [0.5, 2, "Confidence 50%, +2 more"],
    [0.5, undefined, "Confidence 50%"],
  ])("shows confidence %s with %s more as %s", async (confidence, more, line) => {
    const page = await mount();
    const payload: Record<string, unknown> = correction(confidence, 0);
    if (more === undefined) delete payload.additionalCount;
    else payload.additionalCount = more;
    send("show-correction-overlay", payload);
    expect(page.text(".overlay-correction__confidence")).toBe(line);
  });

  it.each([
    ["some words", RESOLVED_RULE, ".overlay-partial", "some words"],
    ["   ", RESOLVED_RULE, ".overlay-rule-badge", "▸ Formal email"],
    ["", RESOLVED_RULE, ".overlay-rule-badge", "▸ Formal email"],
    ["   ", null, ".overlay-spacer", ""],
  ])("shows partial %j with rule %j as %s", async (partial, rule, shown, text) => {
    const page = await mount();
    send("show-overlay", show("recording", "detailed"));
    if (rule) send("write-rule-matched", rule);
    send("partial-transcription", partial);
    expect(page.text(shown)).toBe(text);
    const others = [".overlay-partial", ".overlay-rule-badge", ".overlay-spacer"];
    for (const other of others.filter((selector) => selector !== shown)) {
      expect(page.has(other)).toBe(false);
    }
  });

  it("drops the badge when the rule clears", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "detailed"));
    send("write-rule-matched", RESOLVED_RULE);
    send("write-rule-cleared", null);
    expect(page.has(".overlay-rule-badge")).toBe(false);
    expect(page.has(".overlay-spacer")).toBe(true);
  });

  // The shell hears a binding whose keys another program also gets: the dictation it starts
  // says so while it records.
  it("names the taken combination of the binding while its kind of dictation records", async () => {
    const taken = [{ id: "transcribe", binding: "option+space", reason: "taken by another X client" }];
    const page = await mount({ get_binding_clashes: ok(taken) });
    const line = "Alt + Space is taken by another program on this desktop.";
    send("show-overlay", show("recording", "compact"));
    expect(page.text(".overlay-clash")).toBe(line);
    expect(page.status()).toContain(line);
    send("show-overlay", show("transcribing", "compact"));
    expect(page.has(".overlay-clash")).toBe(false);
    send("show-overlay", show("recording", "detailed", "rewrite_selection"));
    expect(page.has(".overlay-clash")).toBe(false);
    send("binding-clashes-changed", [{ ...taken[0], id: "rewrite_selection", binding: "super+alt+r" }]);
    expect(page.text(".overlay-clash")).toBe("Super + Alt + R is taken by another program on this desktop.");
    send("binding-clashes-changed", []);
    expect(page.has(".overlay-clash")).toBe(false);
  });

  it("opens the write profiles from the badge and cancels from the cross", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "detailed"));
    send("write-rule-matched", RESOLVED_RULE);
    const badge = page.overlay().querySelector<HTMLElement>(".overlay-rule-badge")!;
    expect(badge.title).toBe("Open profile in settings");
    fireEvent.click(badge);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await settle();
    expect(core.calls.slice(3)).toEqual([
      { cmd: "show_detail_view", args: { section: "write-profiles" } },
      { cmd: "cancel_operation", args: {} },
    ]);
  });

  it("shows the selection badge and the short label in selection edit", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "detailed", "rewrite_selection"));
    expect(page.text(".overlay-selection-badge")).toBe("Editing selection");
    send("show-overlay", show("recording", "compact", "rewrite_selection"));
    expect(page.text(".overlay-short-label")).toBe("Edit");
    expect(page.has("canvas")).toBe(true);
    send("show-overlay", show("transcribing", "compact", "rewrite_selection"));
    expect(page.has(".overlay-status-dot")).toBe(true);
    expect(page.has("canvas")).toBe(false);
  });

  describe("screen-context pulse", () => {
    async function recording() {
      const page = await mount();
      send("show-overlay", show("recording", "detailed"));
      return page;
    }

    it("flashes for 800 ms, and a capture 300 ms later restarts the 800 ms", async () => {
      const page = await recording();
      send("screen-context-capture", CAPTURE);
      const pulse = page.overlay().querySelector<HTMLElement>(".overlay-pulse")!;
      expect(pulse.title).toBe("Screen Context OCR active");
      expect(pulse.textContent).toBe("Screen Context OCR active");
      await act(() => vi.advanceTimersByTimeAsync(300));
      send("screen-context-capture", CAPTURE);
      await act(() => vi.advanceTimersByTimeAsync(790));
      expect(page.has(".overlay-pulse")).toBe(true);
      await act(() => vi.advanceTimersByTimeAsync(20));
      expect(page.has(".overlay-pulse")).toBe(false);
    });

    it.each([
      ["excluded_app", false],
      ["disabled", false],
      ["paused_idle", true],
    ])("after status %s pulses: %s", async (status, pulses) => {
      const page = await recording();
      send("screen-context-capture", CAPTURE);
      send("screen-context-status", status);
      if (!pulses) expect(page.has(".overlay-pulse")).toBe(false);
      send("screen-context-capture", CAPTURE);
      expect(page.has(".overlay-pulse")).toBe(pulses);
    });

    it("stops when the setting turns off and pulses again when it turns on", async () => {
      const page = await recording();
      send("settings-changed", null);
      send("settings-changed", { setting: "screen_context_pause_on_idle", value: false });
      send("screen-context-capture", CAPTURE);
      expect(page.has(".overlay-pulse")).toBe(true);
      send("settings-changed", { setting: "screen_context_enabled", value: false });
      expect(page.has(".overlay-pulse")).toBe(false);
      send("screen-context-capture", CAPTURE);
      expect(page.has(".overlay-pulse")).toBe(false);
      send("settings-changed", { setting: "screen_context_enabled", value: true });
      send("screen-context-status", "ready");
      send("screen-context-capture", CAPTURE);
      expect(page.has(".overlay-pulse")).toBe(true);
    });
  });

  it("forgets the partial text, the rule, the mode and the pulse on hide-overlay", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "detailed"));
    send("overlay-mode", { mode: "rewrite_selection" });
    send("write-rule-matched", RESOLVED_RULE);
    send("partial-transcription", "half a sentence");
    send("screen-context-capture", CAPTURE);
    send("hide-overlay");
    // The hidden overlay leaves as it was shown.
    expect(page.text(".overlay-partial")).toBe("half a sentence");

    send("show-overlay", { state: "recording", style: "detailed" });
    expect(page.has(".overlay-partial")).toBe(false);
    expect(page.has(".overlay-rule-badge")).toBe(false);
    expect(page.has(".overlay-selection-badge")).toBe(false);
    expect(page.has(".overlay-pulse")).toBe(false);
    const hidden = overlayReducer(
      { ...initialOverlayState, mode: "rewrite_selection", partialText: "x", pulse: 3 },
      { type: "hide-overlay" },
    );
    expect(hidden).toMatchObject({ visible: false, mode: "dictate", partialText: "", pulse: 0 });
  });

  it("puts three levels into nine bars of one level each", () => {
    const meter = new LevelMeter();
    meter.writeLevels([0.2, 0.5, 0.9]);
    expect([...meter.targets].map((v) => +v.toFixed(2))).toEqual([0.2, 0.2, 0.2, 0.5, 0.5, 0.5, 0.9, 0.9, 0.9]);
    expect(+meter.peaks[0].toFixed(2)).toBe(0.9);
    expect(meter.position).toBe(1);
  });

  it.each([
    [9, BANDS, [0.1, 0.25, 0.45, 0.65, 0.8, 0.95, 0.85, 0.3, 0.45]],
    [9, [], [0, 0, 0, 0, 0, 0, 0, 0, 0]],
    [9, "not a list", [0, 0, 0, 0, 0, 0, 0, 0, 0]],
  ])("bins %s bars from %j", (count, levels, targets) => {
    const meter = new LevelMeter();
    meter.setBarCount(count);
    meter.writeLevels([1, 1, 1]);
    meter.writeLevels(levels);
    expect([...meter.targets].map((v) => +v.toFixed(2))).toEqual(targets);
  });

  it("feeds the levels into the meter of the style: nine bars, or 64 when detailed", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "compact"));
    send("mic-level", BANDS);
    expect(page.meter.count).toBe(9);
    expect(+page.meter.targets[8].toFixed(2)).toBe(0.45);
    send("show-overlay", show("recording", "detailed"));
    expect(page.meter.count).toBe(64);
    expect([...page.meter.targets].every((v) => v === 0)).toBe(true);
    send("mic-level", BANDS);
    expect(+page.meter.targets[63].toFixed(2)).toBe(0.4);
    expect(+page.meter.targets[0].toFixed(2)).toBe(0.1);
  });

  it("re-renders nothing for 100 mic-level events", async () => {
    const page = await mount();
    send("show-overlay", show("recording", "compact"));
    const before = page.commits();
    for (let i = 0; i < 100; i++) send("mic-level", BANDS);
    expect(page.commits()).toBe(before);
  });

  it("draws the bars each frame only while recording is shown", async () => {
    const frames = installPainter();
    const page = await mount();
    send("mic-level", [1, 1, 1]);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(frames).toEqual([]);

    send("show-overlay", show("recording", "compact"));
    send("mic-level", [0.2, 0.2, 0.2, 1, 1, 1, 0.2, 0.2, 0.2]);
    await act(() => vi.advanceTimersByTimeAsync(500));
    const last = frames.at(-1)!;
    expect(last).toHaveLength(9);
    expect(last[4]).toBeGreaterThan(last[1]);
    expect(Math.min(...last)).toBeGreaterThanOrEqual(2);
    expect(frames.length).toBeGreaterThan(10);

    send("show-overlay", show("recording", "detailed"));
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(frames.at(-1)).toHaveLength(64);

    send("show-overlay", show("transcribing", "detailed"));
    const drawn = frames.length;
    await act(() => vi.advanceTimersByTimeAsync(200));
    send("show-overlay", show("recording", "minimal"));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(frames.length).toBe(drawn);
    expect(page.has("canvas")).toBe(false);
  });

  it("takes the interface language's direction", async () => {
    const page = await mount();
    expect(page.container.querySelector(".overlay-root")!.getAttribute("dir")).toBe("ltr");
  });
});
