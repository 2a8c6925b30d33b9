import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { createTranslator } from "../i18n/i18n";
import { sortModelList, splitDownloaded, type ModelAccessors } from "./modelListOrder";
import { Dropdown, listBox, type DropdownOption } from "./Dropdown";
import { SettingRow } from "./SettingRow";
import { SliderRow, sliderFill } from "./SliderRow";
import { askDialog, confirmDestructiveAction, showMessageDialog } from "./nativeDialogs";
import { storageLocationChip } from "./modelChips";
import { SegmentedControl, segmentTarget } from "./SegmentedControl";
import { placeTooltip } from "./InfoTooltip";
import { ModelListToolbar, sortOptions, type FilterControl } from "./ModelListToolbar";
import { ToggleRow } from "./Toggle";

interface M {
  id: string;
  label?: string;
  active?: boolean;
  progress?: boolean;
  installed?: boolean;
  runnable?: boolean;
  recommended?: boolean;
  gated?: boolean;
  blocked?: boolean;
  rank?: number;
  latency?: number;
  size?: number;
}

const accessors: ModelAccessors<M> = {
  label: (m) => m.label ?? m.id,
  active: (m) => !!m.active,
  inProgress: (m) => !!m.progress,
  installed: (m) => !!m.installed,
  runnable: (m) => m.runnable ?? true,
  recommended: (m) => !!m.recommended,
  gated: (m) => !!m.gated,
  blocked: (m) => !!m.blocked,
  rank: (m) => m.rank,
  latencyMs: (m) => m.latency,
  sizeMb: (m) => m.size,
};

const ids = (models: M[]) => models.map((m) => m.id);

const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));

describe("PageComponents", () => {
  beforeAll(() => void createTranslator());
  afterEach(cleanup);

  describe("sortModelList", () => {
    it("orders the available list by tier: active, in progress, recommended, ranked, plain, gated, blocked", () => {
      const models: M[] = [
        { id: "blocked", blocked: true },
        { id: "gated", gated: true },
        { id: "plain" },
        { id: "ranked", rank: 4 },
        { id: "recommended", recommended: true },
        { id: "downloading", progress: true },
        { id: "active", active: true },
      ];
      const copy = [...models];
      expect(ids(sortModelList(models, "available", "best_match", accessors))).toEqual([
        "active",
        "downloading",
        "recommended",
        "ranked",
        "plain",
        "gated",
        "blocked",
      ]);
      expect(models).toEqual(copy);
    });

    it("orders the downloaded list: active, in progress, runnable, unrunnable, the rest", () => {
      const models: M[] = [
        { id: "other" },
        { id: "broken", installed: true, runnable: false },
        { id: "ready", installed: true },
        { id: "busy", progress: true },
        { id: "active", active: true },
      ];
      expect(ids(sortModelList(models, "downloaded", "best_match", accessors))).toEqual([
        "active",
        "busy",
        "ready",
        "broken",
        "other",
      ]);
    });

    it.each([
      [
        "best_match: rank, then latency, then size",
        "best_match",
        [
          { id: "c", rank: 2 },
          { id: "b", rank: 1, latency: 90 },
          { id: "a", rank: 1, latency: 40 },
        ],
        ["a", "b", "c"],
      ],
      [
        "best_match: bare models by label, ignoring case",
        "best_match",
        [
          { id: "x", label: "beta" },
          { id: "y", label: "Alpha" },
        ],
        ["y", "x"],
      ],
      [
        "best_match: a non-finite size sorts last",
        "best_match",
        [
          { id: "nan", size: NaN },
          { id: "big", size: 9000 },
        ],
        ["big", "nan"],
      ],
      [
        "alphabetical keeps the active model first",
        "alphabetical",
        [{ id: "a" }, { id: "z", active: true }, { id: "b" }],
        ["z", "a", "b"],
      ],
      [
        "test_score: by rank, unranked last",
        "test_score",
        [{ id: "none" }, { id: "second", rank: 2 }, { id: "first", rank: 1 }],
        ["first", "second", "none"],
      ],
    ] as [string, string, M[], string[]][])("%s", (_, key, models, order) => {
      expect(ids(sortModelList(models, "available", key, accessors))).toEqual(order);
    });

    it("splits downloaded models off in input order", () => {
      const models: M[] = [{ id: "a", installed: true }, { id: "b" }, { id: "c", installed: true }];
      const { downloadedModels, availableModels } = splitDownloaded(models, (m) => !!m.installed);
      expect(ids(downloadedModels)).toEqual(["a", "c"]);
      expect(ids(availableModels)).toEqual(["b"]);
    });
  });

  describe("Dropdown", () => {
    it.each([
      ["room below", 800, { top: 100, bottom: 140 }, { top: 144, maxHeight: 240 }],
      ["a trigger near the bottom", 800, { top: 700, bottom: 740 }, { bottom: 104, maxHeight: 240 }],
      ["little room either way", 400, { top: 150, bottom: 190 }, { top: 194, maxHeight: 198 }],
    ])("opens the list within the window with %s", (_, windowHeight, edges, placed) => {
      expect(listBox({ left: 20, width: 300, ...edges }, windowHeight)).toEqual({ left: 20, width: 300, ...placed });
    });

    const options: DropdownOption[] = [
      { value: "a", label: "Alpha", disabled: true },
      { value: "b", label: "Beta" },
      { value: "c", label: "Gamma" },
      { value: "d", label: "Delta", disabled: true },
    ];

    function renderDropdown(list = options, selected: string | null = "c") {
      const onSelect = vi.fn();
      const onRefresh = vi.fn();
      render(
        <SettingRow title="Microphone">
          <Dropdown options={list} selectedValue={selected} onSelect={onSelect} onRefresh={onRefresh} />
        </SettingRow>,
      );
      const trigger = screen.getByRole("button", { name: /^Microphone/ });
      const focusedLabel = () => document.activeElement?.textContent;
      const key = (name: string) => fireEvent.keyDown(document.activeElement!, { key: name });
      return { trigger, onSelect, onRefresh, focusedLabel, key };
    }

    it("names the trigger after the row and its choice", () => {
      const { trigger } = renderDropdown();
      expect(trigger.getAttribute("aria-label")).toBe("Microphone: Gamma");
    });

    it.each([
      ["ArrowDown opens on the first enabled option", "ArrowDown", [], "Beta"],
      ["ArrowUp opens on the last enabled option", "ArrowUp", [], "Gamma"],
      ["ArrowDown wraps from the last enabled option", "ArrowUp", ["ArrowDown"], "Beta"],
      ["ArrowUp wraps from the first enabled option", "ArrowDown", ["ArrowUp"], "Gamma"],
      ["End goes to the last enabled option", "ArrowDown", ["End"], "Gamma"],
      ["Home goes to the first enabled option", "ArrowUp", ["Home"], "Beta"],
    ])("%s", (_, opening, keys, label) => {
      const { trigger, focusedLabel, key, onRefresh } = renderDropdown();
      fireEvent.keyDown(trigger, { key: opening });
      keys.forEach(key);
      expect(focusedLabel()).toBe(label);
      expect(onRefresh).toHaveBeenCalledTimes(1);
    });

    it("opens by click on the selected option and chooses with Enter, giving focus back", async () => {
      const { trigger, focusedLabel, key, onSelect } = renderDropdown();
      fireEvent.click(trigger);
      expect(focusedLabel()).toBe("Gamma");
      key("ArrowUp");
      key("Enter");
      expect(onSelect).toHaveBeenCalledWith("b");
      expect(screen.queryByRole("listbox")).toBeNull();
      await nextFrame();
      expect(document.activeElement).toBe(trigger);
    });

    it("closes on Escape and returns focus to the trigger", async () => {
      const { trigger, key } = renderDropdown();
      fireEvent.keyDown(trigger, { key: "ArrowDown" });
      key("Escape");
      expect(screen.queryByRole("listbox")).toBeNull();
      await nextFrame();
      expect(document.activeElement).toBe(trigger);
    });

    it("keeps focus on the first row when every option is disabled", () => {
      const { trigger, focusedLabel, key } = renderDropdown(
        options.map((o) => ({ ...o, disabled: true })),
        null,
      );
      fireEvent.keyDown(trigger, { key: "ArrowDown" });
      for (const name of ["ArrowDown", "ArrowUp", "End", "Home"]) {
        key(name);
        expect(focusedLabel()).toBe("Alpha");
      }
    });

    it("shows the empty text and the placeholder", () => {
      const { trigger } = renderDropdown([], null);
      expect(trigger.textContent).toBe("Select an option...");
      fireEvent.click(trigger);
      expect(screen.getByRole("listbox").textContent).toBe("No options found");
    });

    it("closes on a press outside", () => {
      const { trigger } = renderDropdown();
      fireEvent.click(trigger);
      fireEvent.pointerDown(document.body);
      expect(screen.queryByRole("listbox")).toBeNull();
    });
  });

  describe("SliderRow", () => {
    function renderSlider(value = 0.5, defaultValue?: number) {
      const onChange = vi.fn();
      const view = render(
        <SliderRow label="Volume" value={value} onChange={onChange} min={0} max={1} defaultValue={defaultValue} />,
      );
      return { onChange, view, input: screen.getByRole("slider") as HTMLInputElement };
    }

    it("sends nothing when released at its starting value", () => {
      const { onChange, input } = renderSlider();
      fireEvent.change(input, { target: { value: "0.8" } });
      fireEvent.change(input, { target: { value: "0.5" } });
      fireEvent.pointerUp(input);
      fireEvent.blur(input);
      expect(onChange).not.toHaveBeenCalled();
    });

    it("commits once on release, and keeps its value against a page update while pending", () => {
      const { onChange, input, view } = renderSlider();
      fireEvent.change(input, { target: { value: "0.8" } });
      view.rerender(<SliderRow label="Volume" value={0.2} onChange={onChange} min={0} max={1} />);
      expect(input.value).toBe("0.8");
      fireEvent.keyUp(input);
      fireEvent.blur(input);
      expect(onChange).toHaveBeenCalledTimes(1);
      expect(onChange).toHaveBeenCalledWith(0.8);
      view.rerender(<SliderRow label="Volume" value={0.3} onChange={onChange} min={0} max={1} />);
      expect(input.value).toBe("0.3");
    });

    it("resets to the default unless it is already there", () => {
      const { onChange, view } = renderSlider(0.5, 0.7);
      const reset = screen.getByRole("button", { name: "Volume 0.50 - click to reset" });
      expect(reset.getAttribute("title")).toBe("Click to reset to default");
      fireEvent.click(reset);
      expect(onChange).toHaveBeenCalledWith(0.7);
      view.rerender(<SliderRow label="Volume" value={0.7} onChange={onChange} min={0} max={1} defaultValue={0.7} />);
      fireEvent.click(screen.getByRole("button", { name: /click to reset/ }));
      expect(onChange).toHaveBeenCalledTimes(1);
    });

    it.each([
      [5, 0, 10, 50],
      [-3, 0, 10, 0],
      [12, 0, 10, 100],
      [1, 1, 1, 0],
    ])("fills %d of %d..%d as %d %%", (value, min, max, fill) => {
      expect(sliderFill(value, min, max)).toBe(fill);
    });
  });

  describe("native dialogs", () => {
    let core: FakeCore;
    beforeEach(() => {
      core = new FakeCore({ "plugin:dialog|message": { status: "ok", data: "Yes" } });
      installWebkitBridge(core);
    });
    afterEach(() => {
      removeBridge();
      vi.restoreAllMocks();
    });

    it.each([
      ["a preset", "OkCancel", "OkCancel"],
      ["ok and cancel", { ok: "Save", cancel: "Discard" }, { OkCancelCustom: ["Save", "Discard"] }],
      [
        "yes, no and cancel",
        { yes: "Keep", no: "Drop", cancel: "Back" },
        { YesNoCancelCustom: ["Keep", "Drop", "Back"] },
      ],
      ["ok alone", { ok: "Got it" }, { OkCustom: "Got it" }],
    ])("sends the buttons for %s", async (_, buttons, sent) => {
      await showMessageDialog("Hello", { title: "T", kind: "info", buttons: buttons as never });
      expect(core.calls[0]).toEqual({
        cmd: "plugin:dialog|message",
        args: { message: "Hello", title: "T", kind: "info", buttons: sent },
      });
    });

    it.each([
      ["the plain preset answered Yes", {}, "Yes", "YesNo", true],
      [
        "a custom OK label answered with it",
        { okLabel: "Delete" },
        "Delete",
        { OkCancelCustom: ["Delete", "No"] },
        true,
      ],
      ["a custom OK label answered Yes", { okLabel: "Delete" }, "Yes", { OkCancelCustom: ["Delete", "No"] }, false],
      ["a closed dialog", { cancelLabel: "Keep" }, null, { OkCancelCustom: ["Yes", "Keep"] }, false],
    ])("askDialog: %s", async (_, options, pressed, buttons, answer) => {
      core.table["plugin:dialog|message"] = { status: "ok", data: pressed };
      expect(await askDialog("Sure?", options)).toBe(answer);
      expect(core.calls[0].args.buttons).toEqual(buttons);
    });

    it("confirms with a warning and Delete, and answers no when the dialog fails", async () => {
      core.table["plugin:dialog|message"] = { status: "ok", data: "Delete" };
      expect(await confirmDestructiveAction("Delete 3 entries?")).toBe(true);
      expect(core.calls[0].args).toEqual({
        message: "Delete 3 entries?",
        title: "Confirm action",
        kind: "warning",
        buttons: { OkCancelCustom: ["Delete", "Cancel"] },
      });
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      core.table["plugin:dialog|message"] = { status: "error", error: "No window to attach the dialog to." };
      expect(await confirmDestructiveAction("Delete?")).toBe(false);
      expect(errors).toHaveBeenCalledWith(
        "Failed to show destructive action confirmation:",
        "No window to attach the dialog to.",
      );
    });

    it("freezes the file dialog options it sends", async () => {
      core.table["plugin:dialog|open"] = { status: "ok", data: "/tmp/a.wav" };
      const { openFileDialog } = await import("./nativeDialogs");
      expect(await openFileDialog({ multiple: false })).toBe("/tmp/a.wav");
      expect(Object.isFrozen(core.calls[0].args.options)).toBe(true);
    });
  });

  describe("small functions", () => {
    const t = (_key: string, options: { defaultValue: string }) => options.defaultValue;

    it.each([
      ["external", "External drive", /Reconnect the drive/],
      ["internal", "Internal storage", /this computer/],
      ["local", "Internal storage", /this computer/],
    ])("storage chip for %s", (location, label, detail) => {
      const chip = storageLocationChip(t, true, location)!;
      expect(chip).toMatchObject({ id: "capability-origin", variant: "secondary", label });
      expect(chip.detail).toMatch(detail);
    });

    it("gives no storage chip without the flag or a location", () => {
      expect(storageLocationChip(t, false, "external")).toBeUndefined();
      expect(storageLocationChip(t, true, null)).toBeUndefined();
    });

    const items = [
      { value: "a", label: "A" },
      { value: "b", label: "B", disabled: true },
      { value: "c", label: "C" },
    ];
    it.each([
      ["ArrowRight skips a disabled item", 0, "ArrowRight", false, 2],
      ["ArrowRight wraps", 2, "ArrowRight", false, 0],
      ["right-to-left ArrowRight goes back", 2, "ArrowRight", true, 0],
      ["ArrowUp goes back", 0, "ArrowUp", false, 2],
      ["End", 0, "End", false, 2],
      ["other keys do nothing", 0, "x", false, null],
    ])("segmented control: %s", (_, from, key, rtl, to) => {
      expect(segmentTarget(items, from, key, rtl)).toBe(to);
    });

    const viewport = { width: 400, height: 300 };
    it.each([
      [
        "above by default",
        { left: 100, top: 150, width: 20, bottom: 170 },
        "top",
        null,
        { side: "top", top: 82, left: 12, arrowLeft: 98 },
      ],
      [
        "below when the top lacks room",
        { left: 100, top: 40, width: 20, bottom: 60 },
        "top",
        null,
        { side: "bottom", top: 68 },
      ],
      [
        "above when the bottom lacks room",
        { left: 100, top: 200, width: 20, bottom: 260 },
        "bottom",
        40,
        { side: "top", top: 152 },
      ],
      [
        "shifted in from the right edge, arrow capped",
        { left: 380, top: 150, width: 20, bottom: 170 },
        "top",
        50,
        { left: 188, arrowLeft: 188 },
      ],
    ] as const)("tooltip %s", (_, target, side, height, expected) => {
      expect(placeTooltip(target, side, height, viewport)).toMatchObject(expected);
    });
  });

  describe("ModelListToolbar", () => {
    const control = (value: string, options: string[], label: string): FilterControl => ({
      value,
      label,
      onChange: vi.fn(),
      options: options.map((o) => ({ value: o, label: o })),
    });

    it("hides a filter with one option at all, and shows the sort control always", () => {
      render(
        <ModelListToolbar
          provider={control("all", ["all"], "All")}
          sort={control("best_match", ["best_match"], "Best Match")}
        />,
      );
      expect(screen.queryByLabelText(/Filter models by provider/)).toBeNull();
      expect(screen.getByLabelText("Sort models: Best Match")).toBeTruthy();
    });

    it("offers the current value first when the options lack it, and highlights active filters", () => {
      render(
        <ModelListToolbar
          language={control("fr", ["all", "en"], "French")}
          sort={control("alphabetical", ["best_match", "alphabetical"], "Alphabetical")}
        />,
      );
      const language = screen.getByLabelText("Filter models by language: French") as HTMLSelectElement;
      expect([...language.options].map((o) => o.textContent)).toEqual(["French", "all", "en"]);
      expect(language.parentElement?.getAttribute("title")).toBe("Language: French");
      expect(language.parentElement?.className).toContain("--on");
      expect(screen.getByLabelText("Sort models: Alphabetical").parentElement?.className).toContain("--on");
    });
  });

  it("offers the shared sort choices, with Test Score where quality is measured", () => {
    const t = (_key: string, options: { defaultValue: string }) => options.defaultValue;
    expect(sortOptions(t).map((o) => o.label)).toEqual(["Best Match", "Alphabetical"]);
    expect(sortOptions(t, true).map((o) => o.value)).toEqual(["best_match", "alphabetical", "test_score"]);
  });

  it("moves a segmented control's selection and focus together, mirrored in right-to-left pages", () => {
    const onChange = vi.fn();
    const items = [
      { value: "a", label: "A" },
      { value: "b", label: "B" },
      { value: "c", label: "C" },
    ];
    render(
      <SettingRow title="Theme">
        <SegmentedControl items={items} value="b" onChange={onChange} />
      </SettingRow>,
    );
    const group = screen.getByRole("radiogroup", { name: "Theme" });
    fireEvent.keyDown(group, { key: "ArrowRight" });
    expect(onChange).toHaveBeenLastCalledWith("c");
    expect(document.activeElement?.textContent).toBe("C");
    document.documentElement.dir = "rtl";
    try {
      fireEvent.keyDown(group, { key: "ArrowRight" });
      expect(onChange).toHaveBeenLastCalledWith("a");
    } finally {
      document.documentElement.dir = "";
    }
  });

  it("disables a toggle row's switch while its setting is written", () => {
    const onChange = vi.fn();
    render(<ToggleRow title="Start hidden" checked={false} onChange={onChange} isUpdating />);
    const toggle = screen.getByRole("switch", { name: "Start hidden" }) as HTMLButtonElement;
    expect(toggle.disabled).toBe(true);
  });
});
