import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ok, refused } from "../../settings/settingsTestKit";
import type { AnswerTable } from "../../testing/fakeBridge";
import { listenPageHooks, model, mountListen, preset, settle } from "../listenTestKit";
import { DEFAULT_SCRIPT, readStoryDraft, repairCast, ScriptHistory, STORY_DRAFT_KEY } from "./storyDraft";
import { parseScript, renderRequest, soundCue, storyTitle, validateStory, type CastMember } from "./storyScript";
import { StoryStudioAppSection } from "./StoryStudioSection";

const member = (characterName: string, presetId = "p1"): CastMember => ({ id: characterName, characterName, presetId });
const cast = [member("Narrator"), member("Hero")];
const check = (script: string, soundIds: string[] = [], members = cast) =>
  validateStory({ script, cast: members, presetIds: ["p1"], soundIds });

describe("StoryEditor", () => {
  listenPageHooks();

  describe("parsing and validation", () => {
    it.each([
      ["a sound-only line with id, mode and title", '[sound id="rain" mode="insert" title="Rain"]', [], [], 0],
      [
        "the same cue when the project has other sounds",
        '[sound id="rain" mode="insert" title="Rain"]',
        ["thunder"],
        ['Line 1: sound cue "rain" is not in this project.'],
        0,
      ],
      [
        "a speaker with nothing after the colon",
        "Narrator: Hello\nHero:",
        [],
        ["Line 2 needs both a character and dialogue."],
        1,
      ],
      ["that line with a sound tag after it", 'Narrator: Hello\nHero: [sound id="rain"]', [], [], 1],
      ["a line without a colon", "Narrator: Hi\njust words", [], ['Line 2 needs "Character: dialogue".'], 1],
      [
        "a mode of fade",
        'Narrator: Hi [sound id="rain" mode="fade"]',
        [],
        ['Line 1: sound tag mode must be "insert" or "overlay".'],
        1,
      ],
      [
        "a tag without id",
        'Narrator: Hi [sound title="x"]',
        [],
        ['Line 1: sound tags need id="..." from the Sounds picker.'],
        1,
      ],
      ["an unclosed tag", "Narrator: Hi [sound id=", [], ["Line 1: sound tag is missing a closing ]."], 1],
      [
        "a speaker not in the cast",
        "Villain: Boo",
        [],
        ['Line 1: "Villain" appears in the script but is not in the cast.'],
        1,
      ],
    ])("%s", (_, script, sounds, errors, parsed) => {
      const result = check(script, sounds);
      expect(result.errors).toEqual(errors);
      expect(result.lines).toHaveLength(parsed);
    });

    it("reports a name differing only by case and spaces once, for the second row", () => {
      expect(check("Hero: Hi", [], [member("Hero"), member(" hero ")]).errors).toEqual([
        'Duplicate character name "hero".',
      ]);
    });

    it.each([
      ["no cast", [], ["Add at least one character."]],
      ["a blank name", [member("  ")], ["Every cast member needs a character name."]],
      ["a preset that is gone", [member("Hero", "gone")], ['Choose a saved voice preset for "Hero".']],
    ])("the cast with %s", (_, members, errors) => {
      expect(check("", [], members).errors).toEqual([...errors, "Write a script before generating audio."]);
    });

    it("strips sound tags from the dialogue text", () => {
      expect(parseScript('Hero:  Run  [sound id="x"]  now ').lines).toEqual([
        { speaker: "Hero", text: "Run now", lineNumber: 1 },
      ]);
    });

    it.each([
      [[{ speaker: "A", text: "Hello   [laughs]   there", lineNumber: 1 }], "Hello there"],
      [[], "Untitled Story"],
      [[{ speaker: "A", text: "[sigh]", lineNumber: 1 }], "Untitled Story"],
    ])("titles %j as %s", (lines, title) => {
      expect(storyTitle(lines)).toBe(title);
    });

    it("cuts a 100-character title at a space after 43.2 and ends it with an ellipsis", () => {
      const words = "word ".repeat(20).trim();
      const title = storyTitle([{ speaker: "A", text: words, lineNumber: 1 }]);
      expect(title.endsWith("…")).toBe(true);
      expect(title.length).toBeLessThanOrEqual(73);
      expect(title).toBe(`${"word ".repeat(14).trim()}…`);
      const solid = storyTitle([{ speaker: "A", text: "x".repeat(100), lineNumber: 1 }]);
      expect(solid).toBe(`${"x".repeat(72)}…`);
    });

    it("sends instructions only for dialogue lines and escapes a cue's quotes and breaks", () => {
      const script = 'Narrator: Hi\n\n[sound id="a"]\nHero: Go';
      const { lines } = check(script);
      const request = renderRequest(
        {
          projectId: "p",
          cast,
          scriptText: script,
          pauseMs: 500,
          audioEffect: "radio",
          lineInstructions: { "1": " calm ", "2": "x", "3": "y", "4": "  " },
        },
        lines,
        "r1",
      );
      expect(request.line_instructions).toEqual([{ line_number: 1, style_instructions: "calm" }]);
      expect(request.cast).toEqual([
        { character_name: "Narrator", preset_id: "p1" },
        { character_name: "Hero", preset_id: "p1" },
      ]);
      expect(soundCue('rain "big"', "Rain\nstorm", "overlay")).toBe(
        `[sound id="rain 'big'" mode="overlay" title="Rain storm"] `,
      );
    });
  });

  describe("the stored draft", () => {
    it("reads back a stored draft by its rules and writes a new project id back", () => {
      localStorage.setItem(
        STORY_DRAFT_KEY,
        JSON.stringify({
          projectId: "",
          pauseMs: 25000,
          activeTool: "timeline",
          lineInstructions: { "3": "soft", x1: "drop", "4": 5 },
          audioEffect: "echo",
          cast: [{ characterName: "A", presetId: "p" }, { characterName: 3 }, "no"],
        }),
      );
      const draft = readStoryDraft();
      expect(draft.pauseMs).toBe(10000);
      expect(draft.activeTool).toBe("script");
      expect(draft.lineInstructions).toEqual({ "3": "soft" });
      expect(draft.audioEffect).toBe("clean");
      expect(draft.cast).toHaveLength(1);
      expect(draft.cast[0].id).toMatch(/^[0-9a-f-]{36}$/);
      expect(draft.projectId).toMatch(/^[0-9a-f-]{36}$/);
      expect(JSON.parse(localStorage.getItem(STORY_DRAFT_KEY)!).projectId).toBe(draft.projectId);
      expect(draft.scriptText).toBe(DEFAULT_SCRIPT);
    });

    it.each([
      [0, []],
      [1, ["a", "a", "a"]],
      [2, ["a", "b", "b"]],
      [3, ["a", "b", "c"]],
    ])("with %d presets an empty cast becomes %j", (count, ids) => {
      const list = ["a", "b", "c"].slice(0, count).map((id) => preset(id));
      expect(repairCast([], list).map((row) => row.presetId)).toEqual(ids);
    });

    it("gives rows whose preset is gone the first preset", () => {
      expect(
        repairCast([member("Hero", "gone"), member("Guide", "b")], [preset("a"), preset("b")]).map((r) => r.presetId),
      ).toEqual(["a", "b"]);
    });

    it("undoes 151 edits only back to the 150th older state", () => {
      const history = new ScriptHistory();
      for (let i = 0; i <= 150; i += 1) history.record({ text: `v${i}`, start: 0, end: 0 });
      let current = { text: "v151", start: 0, end: 0 };
      let steps = 0;
      for (let state = history.undo(current); state; state = history.undo(current)) {
        current = state;
        steps += 1;
      }
      expect(steps).toBe(150);
      expect(current.text).toBe("v1");
    });
  });

  const open = (table: AnswerTable = {}, models = [model("system_builtin", "system-default")]) =>
    mountListen(<StoryStudioAppSection />, {
      models,
      table: {
        list_tts_voice_presets: ok([preset("p1", { label: "Warm" }), preset("p2", { label: "Bright" })]),
        list_story_audio: ok([]),
        render_story_audio: ok({ render_id: "r", queue_position: 1 }),
        ...table,
      },
    });

  it("starts on the example script with a cast of three and queues it", async () => {
    const { calls } = await open({ render_story_audio: ok({ render_id: "r", queue_position: 3 }) });
    expect((screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement).value).toBe(DEFAULT_SCRIPT);
    expect(readStoryDraft().cast.map((row) => [row.characterName, row.presetId])).toEqual([
      ["Narrator", "p1"],
      ["Hero", "p2"],
      ["Guide", "p2"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await settle();
    const [{ request }] = calls("render_story_audio") as [{ request: Record<string, unknown> }];
    expect(request).toMatchObject({
      title: "The city lights flickered awake.",
      script_text: DEFAULT_SCRIPT,
      pause_ms_between_lines: 500,
      audio_effect: "clean",
    });
    expect(await screen.findByText("Story audio queued at position 3. Open Generated Audio to track it.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Queued" })).toBeTruthy();
  });

  it("renders the script the field holds when Generate is clicked before the section has it", async () => {
    const { calls } = await open();
    const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
    const typed = `${DEFAULT_SCRIPT}\nHero: One more line.`;
    // One act: the field's hand-over to the section is a transition, which the click overtakes.
    act(() => {
      fireEvent.change(field, { target: { value: typed } });
      fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    });
    await settle();
    const [{ request }] = calls("render_story_audio") as [{ request: Record<string, unknown> }];
    expect(request.script_text).toBe(typed);
  });

  it.each([
    ["a cancelled render is silent", "Render cancelled by user", null],
    ["another failure is a toast", "No voice for Hero", "No voice for Hero"],
  ])("%s", async (_, error, shown) => {
    await open({ render_story_audio: refused(error) });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await settle();
    expect(screen.queryByText(error) !== null).toBe(shown !== null);
  });

  it("lists four problems and counts the rest", async () => {
    localStorage.setItem(
      STORY_DRAFT_KEY,
      JSON.stringify({
        projectId: "p",
        cast: [{ id: "1", characterName: "A", presetId: "p1" }],
        scriptText: ["x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8"].join("\n"),
      }),
    );
    await open();
    const alert = screen.getByRole("alert");
    expect(alert.querySelectorAll("li")).toHaveLength(4);
    expect(alert.textContent).toContain("4 more issues.");
    expect(screen.getByText("8 issues to fix")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Generate" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("keeps a typed script and the chosen tool in the stored draft", async () => {
    await open();
    fireEvent.change(screen.getByRole("textbox", { name: "Script" }), { target: { value: "Narrator: A new tale." } });
    fireEvent.click(screen.getByRole("radio", { name: "Cast" }));
    const stored = JSON.parse(localStorage.getItem(STORY_DRAFT_KEY)!);
    expect(stored.scriptText).toBe("Narrator: A new tale.");
    expect(stored.activeTool).toBe("cast");
    expect(screen.getByRole("button", { name: "Add Character" })).toBeTruthy();
  });

  it("commits a pending snapshot after 400 ms so one undo goes back over the pause", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await open();
      const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
      fireEvent.change(field, { target: { value: `${DEFAULT_SCRIPT}a` } });
      await act(async () => void vi.advanceTimersByTime(450));
      fireEvent.change(field, { target: { value: `${DEFAULT_SCRIPT}ab` } });
      fireEvent.keyDown(field, { key: "z", ctrlKey: true });
      expect(field.value).toBe(`${DEFAULT_SCRIPT}a`);
      fireEvent.keyDown(field, { key: "z", ctrlKey: true });
      expect(field.value).toBe(DEFAULT_SCRIPT);
      fireEvent.keyDown(field, { key: "y", ctrlKey: true });
      expect(field.value).toBe(`${DEFAULT_SCRIPT}a`);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the empty state without presets and sends the navigation to My Voices", async () => {
    const navigate = vi.fn();
    window.addEventListener("wim-dax:navigate", navigate);
    await open({ list_tts_voice_presets: ok([]) }, []);
    expect(screen.getByText("Save a voice before building a story")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open My Voices" }));
    expect((navigate.mock.calls[0][0] as CustomEvent).detail).toEqual({ view: "listen", section: "voice-design" });
    window.removeEventListener("wim-dax:navigate", navigate);
  });

  it("offers the caret line's instruction and tags, stores the instruction and sends it with the render", async () => {
    const voiced = [
      preset("p1", { label: "Warm", provider_id: "qwen_speech", model_id: "qwen-tts" }),
      preset("p2", { label: "Bright", provider_id: "fish", model_id: "fish-audio-s2-pro" }),
    ];
    const { calls } = await mountListen(<StoryStudioAppSection />, {
      models: [
        model("qwen_speech", "qwen-tts", { label: "Qwen TTS", capabilities: { supports_instruction_prompt: true } }),
      ],
      table: {
        list_tts_voice_presets: ok(voiced),
        list_story_audio: ok([]),
        render_story_audio: ok({ render_id: "r", queue_position: 1 }),
      },
    });
    const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
    const search = () => screen.getByRole("searchbox", { name: "Expression tags" }) as HTMLInputElement;
    expect(search().disabled).toBe(true);
    expect(search().placeholder).toBe("Move the cursor to a character line.");

    field.setSelectionRange(3, 3);
    fireEvent.click(field);
    fireEvent.focus(search());
    const popover = screen.getByRole("dialog", { name: "Expression controls" });
    expect(popover.textContent).toContain("Narrator · Qwen TTS · line 1");
    fireEvent.click(screen.getByRole("button", { name: "softly whispered" }));
    expect(readStoryDraft().lineInstructions).toEqual({ "1": "softly whispered" });

    const second = DEFAULT_SCRIPT.indexOf("I know");
    field.setSelectionRange(second, second);
    fireEvent.click(field);
    fireEvent.change(search(), { target: { value: "sigh" } });
    expect(screen.getByRole("dialog", { name: "Expression controls" }).textContent).toContain(
      "Hero · fish-audio-s2-pro · line 2",
    );
    fireEvent.click(screen.getByRole("button", { name: "sigh" }));
    await act(async () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(field.value.split("\n")[1]).toBe("Hero: [sigh]I know that voice.");

    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await settle();
    expect((calls("render_story_audio")[0].request as { line_instructions: unknown }).line_instructions).toEqual([
      { line_number: 1, style_instructions: "softly whispered" },
    ]);
  });
});

describe("StoryEditor cast", () => {
  listenPageHooks();

  it("makes a preset from a listed voice for a character once, and reuses it", async () => {
    localStorage.setItem(
      STORY_DRAFT_KEY,
      JSON.stringify({
        projectId: "p",
        activeTool: "cast",
        cast: [{ id: "1", characterName: "Hero", presetId: "p1" }],
      }),
    );
    const { calls } = await mountListen(<StoryStudioAppSection />, {
      models: [model("speech_runtime", "kokoro", { label: "Kokoro" })],
      table: {
        list_tts_voice_presets: ok([preset("p1", { label: "Warm" })]),
        list_story_audio: ok([]),
        get_tts_voices_for_selection: ok([{ id: "af_heart", label: "Heart", locale: "en-US" }]),
        create_tts_voice_preset: ok(
          preset("made", {
            label: "Kokoro - Heart",
            provider_id: "speech_runtime",
            model_id: "kokoro",
            voice_id: "af_heart",
          }),
        ),
      },
    });
    fireEvent.keyDown(screen.getByRole("button", { name: /Warm/ }), { key: "ArrowDown" });
    await act(async () => fireEvent.click(screen.getByRole("option", { name: /Heart/ })));
    await settle();
    expect(calls("create_tts_voice_preset")).toEqual([
      {
        input: {
          label: "Kokoro - Heart",
          provider_id: "speech_runtime",
          model_id: "kokoro",
          voice_id: "af_heart",
          voice_profile_id: null,
          voice_label_snapshot: "Heart",
          locale_snapshot: "en-US",
          tuning: expect.objectContaining({ tempo_rate: 1 }),
        },
        activate: false,
      },
    ]);
    expect(readStoryDraft().cast[0].presetId).toBe("made");
  });
});

describe("StoryEditor sounds", () => {
  listenPageHooks();

  it("inserts a project sound's cue at the caret and closes; a press outside closes it too", async () => {
    const rain = {
      id: "rain-1",
      kind: "sound",
      project_id: "proj",
      title: 'Big "rain"',
      created_at_ms: 1,
      duration_ms: 5000,
      output_path: "/data/rain.wav",
      sound_mode: "ambience",
    };
    localStorage.setItem(STORY_DRAFT_KEY, JSON.stringify({ projectId: "proj", scriptText: "Narrator: Hello." }));
    await mountListen(<StoryStudioAppSection />, {
      table: {
        list_tts_voice_presets: ok([preset("p1")]),
        list_story_audio: ok([rain, { ...rain, id: "other", project_id: "elsewhere" }]),
        get_creative_audio_model_catalog: ok({ models: [] }),
      },
    });
    const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
    field.setSelectionRange(10, 10);
    fireEvent.click(field);
    fireEvent.click(screen.getByRole("button", { name: "Sounds" }));
    const popover = screen.getByRole("dialog", { name: "Sounds" });
    expect(popover.querySelectorAll("li")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Insert in timeline" }));
    await act(async () => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));
    expect(field.value).toBe(`Narrator: [sound id="rain-1" mode="insert" title="Big 'rain'"] Hello.`);
    expect(screen.queryByRole("dialog", { name: "Sounds" })).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Sounds" }));
    fireEvent.pointerDown(field);
    expect(screen.queryByRole("dialog", { name: "Sounds" })).toBeNull();
  });
});

describe("StoryEditor popovers", () => {
  listenPageHooks();

  it("places both popovers from their anchors in the viewport and follows resizes, scrolls and moves", async () => {
    const viewport = { innerWidth: window.innerWidth, innerHeight: window.innerHeight };
    const resize = (width: number, height: number) => {
      Object.defineProperties(window, {
        innerWidth: { value: width, configurable: true },
        innerHeight: { value: height, configurable: true },
      });
      fireEvent(window, new Event("resize"));
    };
    let scrolled = 0;
    vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
      const at = (top: number, height: number, right: number) =>
        ({ top: top - scrolled, bottom: top + height - scrolled, right }) as DOMRect;
      if (this.getAttribute("aria-label") === "Expression tags") return at(70, 30, 500);
      if (this.classList.contains("story-sounds-anchor")) return at(60, 32, 700);
      return at(0, 0, 0);
    });
    try {
      await mountListen(<StoryStudioAppSection />, {
        models: [
          model("qwen_speech", "qwen-tts", { label: "Qwen TTS", capabilities: { supports_instruction_prompt: true } }),
        ],
        table: {
          list_tts_voice_presets: ok([preset("p1", { provider_id: "qwen_speech", model_id: "qwen-tts" })]),
          list_story_audio: ok([]),
        },
      });
      const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
      field.setSelectionRange(3, 3);
      fireEvent.click(field);
      fireEvent.focus(screen.getByRole("searchbox", { name: "Expression tags" }));
      fireEvent.click(screen.getByRole("button", { name: "Sounds" }));
      const style = (name: string) => {
        const { left, top, width, maxHeight } = screen.getByRole("dialog", { name }).style;
        return { left, top, width, maxHeight };
      };
      expect(style("Expression controls")).toEqual({
        left: `${viewport.innerWidth - 472}px`,
        top: "110px",
        width: "448px",
        maxHeight: `${viewport.innerHeight - 134}px`,
      });

      resize(600, 700);
      expect(style("Expression controls")).toEqual({ left: "140px", top: "110px", width: "448px", maxHeight: "578px" });
      expect(style("Sounds")).toEqual({ left: "204px", top: "100px", width: "384px", maxHeight: "588px" });

      scrolled = 50;
      fireEvent.scroll(document.querySelector(".story-work")!);
      expect(style("Expression controls").top).toBe("60px");
      expect(style("Sounds").top).toBe("50px");

      // A layout that moves the anchors with no event is followed on the next frame.
      scrolled = 0;
      await act(
        async () =>
          new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(undefined)))),
      );
      expect(style("Expression controls").top).toBe("110px");
      expect(style("Sounds").top).toBe("100px");
    } finally {
      Object.defineProperties(window, {
        innerWidth: { value: viewport.innerWidth, configurable: true },
        innerHeight: { value: viewport.innerHeight, configurable: true },
      });
    }
  });
});

describe("StoryEditor highlight", () => {
  listenPageHooks();

  it("marks cast speakers in the accent colour, others as unknown, and cues as chips", async () => {
    const { ScriptHighlight } = await import("./scriptHighlight");
    const { render } = await import("@testing-library/react");
    const { container } = render(
      <ScriptHighlight
        text={' hero : Go [whispers] now\nVillain: (softly) [sound id="x"]\nno colon here'}
        speakers={new Set(["hero"])}
      />,
    );
    const lines = [...container.querySelectorAll(".script-highlight__line")];
    expect(lines.map((l) => l.textContent)).toEqual([
      " hero : Go [whispers] now",
      'Villain: (softly) [sound id="x"]',
      "no colon here\u200b",
    ]);
    expect(lines[0].querySelector(".script-speaker")!.className).toBe("script-speaker");
    expect(lines[1].querySelector(".script-speaker")!.className).toContain("script-speaker--unknown");
    expect([...container.querySelectorAll(".script-chip")].map((c) => [c.textContent, c.className])).toEqual([
      ["[whispers]", "script-chip script-chip--tag"],
      ["(softly)", "script-chip script-chip--tag"],
      ['[sound id="x"]', "script-chip script-chip--sound"],
    ]);
  });
});

describe("StoryEditor typing", () => {
  listenPageHooks();

  it("keeps its own text over a late echo of an older revision and takes a new text from outside", async () => {
    const { ScriptEditor } = await import("./ScriptEditor");
    const { render } = await import("@testing-library/react");
    const { useState } = await import("react");
    let setOuter: (text: string) => void = () => {};
    function Host() {
      const [text, setText] = useState("Hero: one");
      setOuter = setText;
      return (
        <ScriptEditor
          value={text}
          speakers={new Set()}
          placeholder=""
          invalid={false}
          label="Script"
          onChange={() => {}}
          onCaret={() => {}}
        />
      );
    }
    render(<Host />);
    const field = screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
    fireEvent.change(field, { target: { value: "Hero: one two" } });
    fireEvent.change(field, { target: { value: "Hero: one two three" } });
    act(() => setOuter("Hero: one two"));
    expect(field.value).toBe("Hero: one two three");
    act(() => setOuter("Guide: loaded"));
    expect(field.value).toBe("Guide: loaded");
  });
});

describe("StoryEditor chip drag", () => {
  // The test DOM has no pointer events; a mouse event carries the same button and position.
  listenPageHooks(() => vi.stubGlobal("PointerEvent", class extends MouseEvent {}));
  afterEach(() => vi.unstubAllGlobals());

  const script = "Hero: [laughs] Hi there\nVillain: Go";
  const chip = "[laughs]";
  it.each([
    ["to a later line", 6, chip, script.length, { text: "Hero:  Hi there\nVillain: Go[laughs]", caret: script.length }],
    ["to an earlier place", 6, chip, 0, { text: "[laughs]Hero:  Hi there\nVillain: Go", caret: 8 }],
    ["inside its own span", 6, chip, 10, null],
    ["onto its own end", 6, chip, 14, null],
    ["from an offset that no longer holds it", 7, chip, 0, null],
  ])("a chip moved %s", async (_, source, text, drop, expected) => {
    const { moveChip } = await import("./scriptHighlight");
    expect(moveChip(script, source, text, drop)).toEqual(expected);
  });

  async function mountEditor() {
    const { ScriptEditor } = await import("./ScriptEditor");
    const { render } = await import("@testing-library/react");
    const { useState } = await import("react");
    function Host() {
      const [text, setText] = useState(script);
      return (
        <ScriptEditor
          value={text}
          speakers={new Set()}
          placeholder=""
          invalid={false}
          label="Script"
          onChange={setText}
          onCaret={() => {}}
        />
      );
    }
    render(<Host />);
    return screen.getByRole("textbox", { name: "Script" }) as HTMLTextAreaElement;
  }

  it("drags a pressed chip to where the pointer lets go, as one step undo takes back", async () => {
    const field = await mountEditor();
    field.setSelectionRange(9, 9);
    fireEvent.pointerDown(field, { button: 0, clientX: 40, clientY: 10 });
    fireEvent.pointerMove(field, { clientX: 42, clientY: 10 });
    fireEvent.pointerMove(field, { clientX: 90, clientY: 30 });
    field.setSelectionRange(9, script.length);
    fireEvent.pointerUp(field);
    expect(field.value).toBe("Hero:  Hi there\nVillain: Go[laughs]");
    fireEvent.keyDown(field, { key: "z", ctrlKey: true });
    expect(field.value).toBe(script);
  });

  it("a pointer that barely moves or starts off a chip selects text as usual", async () => {
    const field = await mountEditor();
    field.setSelectionRange(9, 9);
    fireEvent.pointerDown(field, { button: 0, clientX: 40, clientY: 10 });
    fireEvent.pointerMove(field, { clientX: 42, clientY: 11 });
    field.setSelectionRange(9, script.length);
    fireEvent.pointerUp(field);
    field.setSelectionRange(1, 1);
    fireEvent.pointerDown(field, { button: 0, clientX: 5, clientY: 10 });
    fireEvent.pointerMove(field, { clientX: 90, clientY: 30 });
    field.setSelectionRange(1, script.length);
    fireEvent.pointerUp(field);
    expect(field.value).toBe(script);
  });

  it("takes a native drop carrying the chip and its offset, and ignores one inside the chip's own span", async () => {
    const field = await mountEditor();
    const data = (offset: string): Pick<DataTransfer, "getData"> => ({
      getData: (type: string) =>
        type === "text/plain" ? chip : type === "application/x-wim-dax-tag-offset" ? offset : "",
    });
    field.setSelectionRange(10, 10);
    fireEvent.drop(field, { dataTransfer: data("6") });
    expect(field.value).toBe(script);
    field.setSelectionRange(0, 0);
    fireEvent.drop(field, { dataTransfer: data("6") });
    expect(field.value).toBe("[laughs]Hero:  Hi there\nVillain: Go");
  });
});
