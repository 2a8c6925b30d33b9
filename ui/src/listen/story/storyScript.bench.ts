import { createElement } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { ScriptEditor } from "./ScriptEditor";
import { validateStory, type CastMember } from "./storyScript";

// A long script of four speakers with cues and expression tags, as a full story could hold.
const SPEAKERS = ["Narrator", "Hero", "Guide", "Villain"];
const line = (i: number) =>
  i % 25 === 0
    ? `[sound id="rain-${i % 5}" mode="overlay" title="Rain"]`
    : `${SPEAKERS[i % 4]}: Line ${i} of the story, [whispers] with a pause (softly) and a cue [sound id="rain-${i % 5}" mode="insert" title="Rain"] here.`;
const script = (lines: number) => Array.from({ length: lines }, (_, i) => line(i)).join("\n");
const cast: CastMember[] = SPEAKERS.map((name) => ({ id: name, characterName: name, presetId: "p1" }));
const long = script(2000);
const thousand = script(1000);
const sounds = ["rain-0", "rain-1", "rain-2", "rain-3", "rain-4"];

function mount(text: string) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const render = (value: string) =>
    flushSync(() =>
      root.render(
        createElement(ScriptEditor, {
          value,
          speakers: new Set(["narrator", "hero", "guide", "villain"]),
          placeholder: "",
          invalid: false,
          label: "Script",
          onChange: () => {},
          onCaret: () => {},
        }),
      ),
    );
  render(text);
  return { render, done: () => (root.unmount(), host.remove()) };
}

describe("Story Studio script", () => {
  bench("parse and validate 2,000 lines", () => {
    validateStory({ script: long, cast, presetIds: ["p1"], soundIds: sounds });
  });
  bench("first render of 2,000 lines in the editor", () => {
    mount(long).done();
  });
  const editor = mount(thousand);
  let typed = thousand;
  bench("one keystroke at 1,000 lines: validation and re-render", () => {
    typed += "a";
    validateStory({ script: typed, cast, presetIds: ["p1"], soundIds: sounds });
    editor.render(typed);
  });
});
