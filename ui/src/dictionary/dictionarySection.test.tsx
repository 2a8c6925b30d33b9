import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { StoredCorrection } from "../bindings/types";
import { emitShellEvent, type Answer } from "../testing/fakeBridge";
import { pageCoreForEachTest } from "../testing/pageCore";
import { autoApply, cleanBundleIds, groupCorrections, sourceChip, statusChip, viewOf } from "./dictionaryRules";
import { DictionarySection } from "./DictionarySection";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

let nextId = 1;
function correction(fields: Partial<StoredCorrection> = {}): StoredCorrection {
  return {
    id: nextId++,
    original: "open ai",
    corrected: "OpenAI",
    frequency: 3,
    confidence: 0.9,
    exact_only: false,
    source_app: null,
    source_kind: "manual",
    disabled_bundle_ids: [],
    first_seen: 1,
    last_seen: 1,
    is_active: true,
    user_approved: true,
    auto_apply: undefined as never,
    ...fields,
  };
}

const apply = (status: string, confirmations_remaining = 0) =>
  ({
    status,
    eligible: false,
    effective_confidence: 0.5,
    min_frequency: 3,
    min_confidence: 0.74,
    confirmations_remaining,
  }) as StoredCorrection["auto_apply"];

describe("DictionarySection", () => {
  const page = pageCoreForEachTest(() => ({ get_corrections: ok([]), list_installed_apps: ok([]) }));
  const callsOf = page.calls;
  async function open(corrections: StoredCorrection[] = []) {
    page.core.table.get_corrections = ok(corrections);
    render(<DictionarySection />);
    await pause();
    await pause();
  }

  it("assumes the auto-apply record of a learned row without one: needs 2 more and sits in corrections", () => {
    const learned = correction({ frequency: 1, confidence: 0.9, user_approved: false, source_kind: "observed_edit" });
    expect(autoApply(learned)).toEqual({
      status: "candidate",
      eligible: false,
      effective_confidence: 0.9,
      min_frequency: 3,
      min_confidence: 0.74,
      confirmations_remaining: 2,
    });
    expect(viewOf(learned)).toBe("corrections");
    expect(statusChip(learned)).toMatchObject({
      text: "Needs 2",
      tooltip: "Needs 2 more confirmation(s) before auto-applying.",
    });
    expect(sourceChip(learned)).toEqual({
      text: "Observed edit",
      tooltip: "Observed edit correction. Seen 1 time(s). Confidence 90%.",
    });
    expect(viewOf(correction())).toBe("dictionary");
    expect(viewOf(correction({ user_approved: false, auto_apply: apply("disabled", 0) }))).toBe("dictionary");
    expect(viewOf(correction({ user_approved: false, auto_apply: apply("disabled", 1) }))).toBe("corrections");
  });

  it.each([
    ["manual", 0, "Manual", "success"],
    ["active", 0, "Auto", "accent"],
    ["candidate", 0, "Learning", "neutral"],
    ["candidate", 4, "Needs 4", "neutral"],
    ["low_confidence", 0, "Low conf", "warning"],
    ["blocked", 0, "Review", "warning"],
    ["disabled", 0, "Off", "muted"],
    ["something_new", 0, "Learning", "neutral"],
  ])("shows the status %s (%d left) as %s", (status, left, text, tone) => {
    expect(statusChip(correction({ auto_apply: apply(status, left) }))).toMatchObject({ text, tone });
  });

  it.each([
    ["manual", "Manual"],
    ["observed_edit", "Observed edit"],
    ["imported", "Imported"],
    ["auto_learned", "Learned"],
  ])("names the source %s %s", (kind, text) => {
    expect(sourceChip(correction({ source_kind: kind as never })).text).toBe(text);
  });

  it("groups written forms ignoring case, newest first, with the disabled apps cleaned", () => {
    const groups = groupCorrections(
      [
        correction({ id: 5, corrected: "OpenAI", last_seen: 10, disabled_bundle_ids: [" com.example.Notes ", ""] }),
        correction({
          id: 2,
          corrected: "openai",
          original: "open a i",
          last_seen: 30,
          disabled_bundle_ids: ["com.example.notes", "com.exámple.mail"],
        }),
        correction({ id: 9, corrected: "SwiftUI", last_seen: 20, is_active: false }),
      ],
      "dictionary",
    );
    expect(groups.map((group) => [group.key, group.corrected, group.allActive])).toEqual([
      ["2-5", "OpenAI", true],
      ["9", "SwiftUI", false],
    ]);
    expect(groups[0].disabledApps).toEqual(["com.example.Notes", "com.exámple.mail"]);
    expect(cleanBundleIds(["com.example.mail", "COM.EXAMPLE.MÁIL"])).toEqual(["com.example.mail"]);
  });

  it("edits the written form of every member of a group", async () => {
    const [a, b] = [correction({ original: "open ai" }), correction({ original: "open a i", corrected: "openai" })];
    page.core.table.update_correction = ok();
    await open([a, b]);
    const field = screen.getByRole("textbox", { name: "Corrected" });
    fireEvent.change(field, { target: { value: " OpenAI Inc " } });
    fireEvent.blur(field);
    await pause();
    expect(callsOf("update_correction")).toEqual([
      { id: a.id, original: "open ai", corrected: "OpenAI Inc" },
      { id: b.id, original: "open a i", corrected: "OpenAI Inc" },
    ]);
  });

  it("turns Disable everywhere into Enable everywhere only when every member is active", async () => {
    page.core.table.toggle_correction = ok();
    const members = [correction({ original: "x1" }), correction({ original: "x2", is_active: false })];
    await open(members);
    fireEvent.click(screen.getByRole("button", { name: "Correction disable options" }));
    fireEvent.click(screen.getByRole("button", { name: "Enable everywhere" }));
    await pause();
    expect(callsOf("toggle_correction")).toEqual(members.map((member) => ({ id: member.id, active: true })));
    page.core.table.get_corrections = ok(members.map((member) => ({ ...member, is_active: true })));
    act(() => emitShellEvent("corrections-updated"));
    await pause();
    expect(screen.getByRole("button", { name: "Disable everywhere" })).toBeTruthy();
  });

  it("does not add an app already disabled in another case or with accents", async () => {
    page.core.table.list_installed_apps = ok([
      { bundle_id: "com.example.notes", name: "Notes" },
      { bundle_id: "com.example.mail", name: "Mail" },
    ]);
    page.core.table.set_correction_disabled_apps = ok();
    const row = correction({ disabled_bundle_ids: ["COM.EXAMPLE.NÓTES"] });
    await open([row]);
    fireEvent.click(screen.getByRole("button", { name: "Correction disable options" }));
    fireEvent.change(screen.getByRole("textbox", { name: "Search apps" }), { target: { value: "com.example" } });
    const popover = within(screen.getByRole("dialog", { name: "Disable options" }));
    expect(popover.getAllByRole("listitem").map((item) => item.textContent)).toContain("Mail");
    expect(popover.queryByRole("button", { name: "Notes" })).toBeNull();
    fireEvent.click(popover.getByRole("button", { name: "Mail" }));
    await pause();
    expect(callsOf("set_correction_disabled_apps")).toEqual([
      { id: row.id, bundleIds: ["COM.EXAMPLE.NÓTES", "com.example.mail"] },
    ]);
  });

  it.each([
    [{ imported: 10, skipped: 2 }, "Imported 10 dictionary entries. Skipped 2."],
    [{ imported: 4, skipped: 0 }, "Imported 4 corrections."],
  ])("reports the import %j", async (summary, text) => {
    page.core.table["plugin:dialog|open"] = ok("/home/ana/words.csv");
    page.core.table.import_dictionary_file = ok(summary);
    await open();
    fireEvent.click(screen.getAllByRole("button", { name: "Import" })[0]);
    await pause();
    expect(callsOf("import_dictionary_file")).toEqual([{ path: "/home/ana/words.csv" }]);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("shows an import refused by the shell and the load error", async () => {
    page.core.table["plugin:dialog|open"] = ok("/home/ana/words.csv");
    page.core.table.import_dictionary_file = refused("The file holds no entries.");
    page.core.table.get_corrections = refused("database is locked");
    render(<DictionarySection />);
    await pause();
    expect(screen.getByText("Could not load corrections: database is locked")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Import" })[0]);
    await pause();
    expect(screen.getByText("The file holds no entries.")).toBeTruthy();
  });

  it.each([
    [{ status: "captured", correctionsAdded: 0 }, "Learned one correction. It is active in your Dictionary."],
    [{ status: "captured", correctionsAdded: 3 }, "Learned 3 corrections. They are active in your Dictionary."],
    [
      { status: "unreadable", appName: " Notes " },
      "Wim Dax could not read the text field in Notes, so edits there may not be learned. You can still add the correction with Add new.",
    ],
    [
      { status: "unreadable", appName: "  " },
      "Wim Dax could not read the destination text field, so edits there may not be learned. You can still add the correction with Add new.",
    ],
  ])("shows the learning banner for %j", async (payload, text) => {
    await open();
    act(() => emitShellEvent("correction-learning-status", payload));
    await pause();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("reloads on focus at most once per second", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      await open();
      const before = callsOf("get_corrections").length;
      act(() => void window.dispatchEvent(new Event("focus")));
      act(() => void window.dispatchEvent(new Event("focus")));
      vi.setSystemTime(Date.now() + 1_001);
      act(() => void window.dispatchEvent(new Event("focus")));
      await pause();
      expect(callsOf("get_corrections").length - before).toBe(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("lists a learned row that already applies under Corrections with what it replaces and where it was seen", async () => {
    page.core.table.list_installed_apps = ok([{ bundle_id: "org.gnome.gedit", name: "Text Editor" }]);
    const learned = correction({
      user_approved: false,
      frequency: 1,
      confidence: 0.9,
      original: "meters",
      corrected: "metres",
      source_kind: "observed_edit",
      source_app: "org.gnome.gedit",
      auto_apply: { ...apply("active"), eligible: true, effective_confidence: 0.9, min_frequency: 1 },
    });
    await open([learned, correction()]);
    expect(viewOf(learned)).toBe("corrections");
    expect(screen.queryByText("meters")).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Corrections (1)" }));
    const row = within(screen.getByRole("listitem"));
    expect(row.getByText("meters", { selector: ".dictionary-row__original" })).toBeTruthy();
    expect(row.getByText("→")).toBeTruthy();
    expect((row.getByRole("textbox", { name: "Corrected" }) as HTMLInputElement).value).toBe("metres");
    expect(row.getByText("Observed edit · Text Editor").title).toBe(
      "Observed edit correction. Seen 1 time(s). Confidence 90%.",
    );
  });

  it("adds a word from the dialog and lists learned rows under Corrections (N)", async () => {
    page.core.table.add_manual_correction = ok();
    await open([
      correction({
        user_approved: false,
        frequency: 1,
        original: "teh",
        corrected: "the",
        source_kind: "observed_edit",
      }),
    ]);
    expect(screen.getByRole("radio", { name: "Corrections (1)" })).toBeTruthy();
    expect(screen.getByText("No dictionary entries yet.")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "+ Add new" })[0]);
    const dialog = within(screen.getByRole("dialog", { name: "Add to dictionary" }));
    expect((dialog.getByRole("button", { name: "Add word" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(dialog.getByPlaceholderText("e.g. open ai"), { target: { value: " open ai " } });
    fireEvent.change(dialog.getByPlaceholderText("e.g. OpenAI"), { target: { value: "OpenAI" } });
    fireEvent.click(dialog.getByRole("button", { name: "Add word" }));
    await pause();
    expect(callsOf("add_manual_correction")).toEqual([{ original: "open ai", corrected: "OpenAI", exactOnly: false }]);
    expect(screen.queryByRole("dialog", { name: "Add to dictionary" })).toBeNull();
  });
});
