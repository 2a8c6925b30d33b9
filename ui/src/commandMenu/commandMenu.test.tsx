import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { sectionsOf } from "../shell/sections";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { commandItems, type CommandContext } from "./commandItems";
import { CommandMenu } from "./CommandMenu";
import { groupCommands, rankCommands } from "./commandRanking";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function context(overrides: Partial<CommandContext> = {}): CommandContext {
  return {
    selectMode: vi.fn(),
    openSettings: vi.fn(),
    showSection: vi.fn(),
    setTheme: vi.fn(),
    postProcessEnabled: false,
    setPostProcess: vi.fn(),
    view: "dictate",
    sections: sectionsOf("dictate", false),
    ...overrides,
  };
}

describe("CommandMenu", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore();
    installWebkitBridge(core);
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  describe("ranking", () => {
    const items = commandItems(context());

    it.each([
      ["esc", "Cancel current operation"],
      ["ocean", "Switch to Ocean theme"],
      ["open s", "Open Settings"],
      ["jump home", "Jump to Home"],
      ["rcdngs", "Open recordings folder"],
    ])("%s ranks %s first", (query, title) => expect(rankCommands(items, query)[0].title).toBe(title));

    it("prefers a title's start over a word inside another item", () => {
      const ranked = rankCommands(
        [
          { group: "g", title: "Reopen notes" },
          { group: "g", title: "Open notes" },
        ],
        "open",
      );
      expect(ranked.map((item) => item.title)).toEqual(["Open notes", "Reopen notes"]);
    });

    it("keeps every item in order for an empty query and none for nonsense", () => {
      expect(rankCommands(items, "  ")).toEqual(items);
      expect(rankCommands(items, "zzzq")).toEqual([]);
    });

    it("lists the groups in order with the fixed items first and a jump per section", () => {
      expect(groupCommands(items).map((group) => [group.group, group.items.length])).toEqual([
        ["Navigate", 4],
        ["Actions", 4],
        ["Open", 3],
        ["Theme", 15],
        ["Jump to", 8],
      ]);
      expect(items.slice(0, 8).map((item) => item.id)).toEqual([
        "nav.dictate",
        "nav.refine",
        "nav.listen",
        "nav.settings",
        "post-process.toggle",
        "history.open-last",
        "history.copy-last",
        "action.cancel",
      ]);
      expect(items.find((item) => item.id === "nav.settings")?.shortcut).toEqual(["Ctrl", ","]);
      expect(items.find((item) => item.id === "jump.dictate.history")?.subtitle).toBe("dictate");
    });
  });

  describe("running", () => {
    it.each([
      [false, "Turn on refinement", true],
      [true, "Turn off refinement", false],
    ])("with refinement %s the toggle reads %s and writes %s", (enabled, title, written) => {
      const given = context({ postProcessEnabled: enabled });
      const toggle = commandItems(given).find((item) => item.id === "post-process.toggle")!;
      expect(toggle.title).toBe(title);
      toggle.run();
      expect(given.setPostProcess).toHaveBeenCalledWith(written);
    });

    it("runs the selected item with Enter and closes", async () => {
      const given = context();
      const onClose = vi.fn();
      render(<CommandMenu context={given} onClose={onClose} />);
      const search = screen.getByRole("textbox");
      fireEvent.change(search, { target: { value: "ocean" } });
      fireEvent.keyDown(search, { key: "Enter" });
      expect(given.setTheme).toHaveBeenCalledWith("ocean");
      expect(onClose).toHaveBeenCalled();
    });

    it("moves the selection with the arrows and shows no results for nonsense", () => {
      const given = context();
      render(<CommandMenu context={given} onClose={vi.fn()} />);
      const search = screen.getByRole("textbox");
      fireEvent.keyDown(search, { key: "ArrowDown" });
      fireEvent.keyDown(search, { key: "Enter" });
      expect(given.selectMode).toHaveBeenCalledWith("refine");
      fireEvent.change(search, { target: { value: "zzzq" } });
      expect(screen.getByText("No results found.")).toBeTruthy();
    });

    it("closes on Escape and on the backdrop, not on the panel", () => {
      const onClose = vi.fn();
      render(<CommandMenu context={context()} onClose={onClose} />);
      fireEvent.mouseDown(screen.getByRole("dialog"));
      expect(onClose).not.toHaveBeenCalled();
      fireEvent.keyDown(screen.getByRole("textbox"), { key: "Escape" });
      fireEvent.mouseDown(document.querySelector(".command-menu__backdrop")!);
      expect(onClose).toHaveBeenCalledTimes(2);
    });

    it("copies the latest entry's final text, and nothing when there is none", async () => {
      const writeText = vi.fn().mockResolvedValue(undefined);
      Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
      const copy = commandItems(context()).find((item) => item.id === "history.copy-last")!;
      core.table.get_latest_history_entry = ok({
        pasted_text: "  ",
        post_processed_text: " Refined words ",
        transcription_text: "raw",
      });
      copy.run();
      await pause();
      expect(writeText).toHaveBeenCalledWith("Refined words");
      core.table.get_latest_history_entry = ok(null);
      copy.run();
      await pause();
      expect(writeText).toHaveBeenCalledTimes(1);
    });

    it("groups the shown items under their headings", () => {
      render(<CommandMenu context={context()} onClose={vi.fn()} />);
      fireEvent.change(screen.getByRole("textbox"), { target: { value: "open" } });
      const groups = screen.getAllByRole("group").map((group) => group.getAttribute("aria-label"));
      expect(groups.slice(0, 3)).toEqual(["Navigate", "Actions", "Open"]);
      const first = within(screen.getAllByRole("group")[0]).getAllByRole("option")[0];
      expect(first.textContent).toContain("Open Settings");
      expect(first.getAttribute("aria-selected")).toBe("true");
    });
  });
});
