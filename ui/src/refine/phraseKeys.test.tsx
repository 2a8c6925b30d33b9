import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Snippet } from "../bindings/types";
import { flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { PhraseKeysSection, RefinePhraseKeysSection } from "./PhraseKeysSection";
import { insertVariable, newSnippetId, previewExpansion, unsupportedVariables } from "./phraseKeys";

const email: Snippet = { id: "snippet_1_aaaaaa", trigger: "My Email", expansion: "jordan@example.com", enabled: true };

const section = (snippets: Snippet[], table = {}) =>
  mountWith({ snippets, snippets_enabled: true }, <RefinePhraseKeysSection />, { update_snippets: ok(), ...table });

const written = (calls: (cmd: string) => Record<string, unknown>[]) =>
  calls("update_snippets").map((c) => (c.snippets as Snippet[]).map((s) => [s.trigger, s.expansion, s.enabled]));

function openAdd() {
  fireEvent.click(screen.getAllByRole("button", { name: /Add phrase key/ })[0]);
  return screen.getByRole("dialog", { name: "Add phrase key" });
}

const triggerField = () => screen.getByPlaceholderText("What you say (e.g. my email)") as HTMLInputElement;
const expansionField = () => screen.getByLabelText("Expands to") as HTMLTextAreaElement;
const addButtonIn = (dialog: HTMLElement) =>
  [...dialog.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Add phrase key")!;

describe("PhraseKeys", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    ["letter case", "my email"],
    ["surrounding blanks", "  My Email  "],
  ])("a trigger differing by %s is a duplicate and cannot be added", async (_, trigger) => {
    const { calls } = await section([email]);
    const dialog = openAdd();
    fireEvent.change(triggerField(), { target: { value: trigger } });
    fireEvent.change(expansionField(), { target: { value: "other" } });
    expect(screen.getByText("A phrase key already uses that spoken trigger.")).toBeTruthy();
    expect(addButtonIn(dialog).disabled).toBe(true);
    fireEvent.click(addButtonIn(dialog));
    await flush();
    expect(calls("update_snippets")).toEqual([]);
  });

  it("adds a trimmed, enabled key with a snippet id and keeps only 60 trigger characters", async () => {
    const { calls } = await section([email]);
    const dialog = openAdd();
    fireEvent.change(triggerField(), { target: { value: "x".repeat(61) } });
    expect(triggerField().value).toBe("x".repeat(60));
    fireEvent.change(triggerField(), { target: { value: "  coffee order " } });
    fireEvent.change(expansionField(), { target: { value: " Large oat latte please " } });
    fireEvent.click(addButtonIn(dialog));
    await flush();
    expect(written(calls)).toEqual([
      [
        ["My Email", "jordan@example.com", true],
        ["coffee order", "Large oat latte please", true],
      ],
    ]);
    const added = (calls("update_snippets")[0].snippets as Snippet[])[1];
    expect(added.id).toMatch(/^snippet_\d+_[0-9a-z]{6}$/);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("inserts variables with one blank and refuses unsupported ones", async () => {
    await section([]);
    const dialog = openAdd();
    fireEvent.change(triggerField(), { target: { value: "greeting" } });
    fireEvent.change(expansionField(), { target: { value: "Hello" } });
    fireEvent.click(screen.getByRole("button", { name: "Date" }));
    expect(expansionField().value).toBe("Hello {{date}}");
    fireEvent.change(expansionField(), { target: { value: "Hi {{name}} {{clipboard:x}}" } });
    expect(screen.getByRole("alert").textContent).toBe("Unsupported variable: {{name}}, {{clipboard:x}}");
    expect(addButtonIn(dialog).disabled).toBe(true);
  });

  it.each([
    ["Hello", "Hello {{date}}"],
    ["Hello ", "Hello {{date}}"],
    ["", "{{date}}"],
    ["line\n", "line\n{{date}}"],
  ])("inserting into %j gives %j", (text, wanted) => {
    expect(insertVariable(text, "{{date}}")).toBe(wanted);
  });

  it.each([
    ["{{date:yyyy}}", []],
    ["{{ time : HH:mm }}", []],
    ["{{ selected_text }}", []],
    ["{{clipboard:x}}", ["{{clipboard:x}}"]],
    ["{{name}}", ["{{name}}"]],
    ["{{selected_text:a}}", ["{{selected_text:a}}"]],
  ])("unsupported variables of %s", (text, wanted) => {
    expect(unsupportedVariables(text)).toEqual(wanted);
  });

  it("previews formats, clipboard and selection and today's date", () => {
    const day = new Date(2026, 2, 4, 9, 5);
    expect(previewExpansion("{{date:yyyy}} {{clipboard}} {{ selected_text }}", "en", day)).toBe(
      "[date format: yyyy] [clipboard text] [selected text]",
    );
    expect(previewExpansion("On {{date}}", "en", day)).toBe("On Mar 4, 2026");
  });

  it("makes ids of the time and six base-36 characters", () => {
    const digits = [0, 0.5, 0.99, 0.1, 0.2, 0.3];
    let i = 0;
    expect(newSnippetId(1700000000000, () => digits[i++])).toBe("snippet_1700000000000_0iz37a");
  });

  it("disables a key from its options panel, keeps the panel button visible, and deletes after confirming", async () => {
    const { calls } = await section([email]);
    fireEvent.click(screen.getByRole("button", { name: "Phrase key disable options for My Email" }));
    fireEvent.click(screen.getByRole("button", { name: "Disable phrase key" }));
    await flush();
    expect(written(calls)).toEqual([[["My Email", "jordan@example.com", false]]]);
    expect(screen.getByTestId("phrase-key-row").className).toContain("disabled");
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: 'Delete phrase key "My Email"?' }));
    await flush();
    expect(calls("update_snippets").at(-1)).toEqual({ snippets: [] });
  });

  it("edits with Enter, cancels with Escape and closes without change on a blank trigger", async () => {
    const { calls } = await section([email]);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    const field = screen.getByLabelText("Spoken trigger");
    fireEvent.change(field, { target: { value: " work email " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await flush();
    expect(written(calls)).toEqual([[["work email", "jordan@example.com", true]]]);
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.change(screen.getByLabelText("Spoken trigger"), { target: { value: "  " } });
    fireEvent.keyDown(screen.getByLabelText("Spoken trigger"), { key: "Enter" });
    fireEvent.click(screen.getByRole("button", { name: "Edit" }));
    fireEvent.keyDown(screen.getByLabelText("Expands to"), { key: "Escape" });
    await flush();
    expect(calls("update_snippets")).toHaveLength(1);
  });

  it("the settings page form shows the enable switch", async () => {
    await mountWith({ snippets: [] }, <PhraseKeysSection />);
    expect(screen.getByRole("switch", { name: "Enable phrase keys" })).toBeTruthy();
    expect(screen.getByText("No phrase keys yet.")).toBeTruthy();
  });
});

describe("PhraseKeys import", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const file = (name: string, text: string, size?: number) => {
    const made = new File([text], name, { type: "application/json" });
    if (size !== undefined) Object.defineProperty(made, "size", { value: size });
    return made;
  };

  async function importView(table = {}) {
    const mounted = await section([email], table);
    fireEvent.click(screen.getByRole("radio", { name: "Imported keys" }));
    return mounted;
  }

  it("an import that adds nothing still replaces the list with the shell's", async () => {
    const shellList = [{ ...email, trigger: "from shell" }];
    const { calls } = await importView({ import_snippets: ok(0), get_app_settings: ok({ snippets: shellList }) });
    fireEvent.change(screen.getByTestId("phrase-keys-file"), { target: { files: [file("keys.json", "[]")] } });
    expect((await screen.findByRole("status")).textContent).toBe("No new phrase keys to import.");
    expect(calls("import_snippets")).toEqual([{ json: "[]" }]);
    expect(written(calls)).toEqual([[["from shell", "jordan@example.com", true]]]);
  });

  it.each([
    [1, "Imported 1 phrase key."],
    [3, "Imported 3 phrase keys."],
  ])("reports %i added", async (count, text) => {
    await importView({ import_snippets: ok(count), get_app_settings: ok({ snippets: [] }) });
    fireEvent.change(screen.getByTestId("phrase-keys-file"), { target: { files: [file("keys.json", "[]")] } });
    expect((await screen.findByRole("status")).textContent).toBe(text);
  });

  it("refuses a chosen file over 3 MiB with a log line and shows a refused import's error", async () => {
    const { calls } = await importView({ import_snippets: refused("Invalid phrase keys file.") });
    fireEvent.change(screen.getByTestId("phrase-keys-file"), {
      target: { files: [file("big.json", "[]", 3_145_729)] },
    });
    await flush();
    expect(calls("import_snippets")).toEqual([]);
    expect(console.error).toHaveBeenCalledWith("Import file too large (3145729 bytes, max 3145728)");
    fireEvent.change(screen.getByTestId("phrase-keys-file"), { target: { files: [file("ok.json", "{")] } });
    expect((await screen.findByRole("alert")).textContent).toBe("Invalid phrase keys file.");
  });

  it.each([
    ["notes.txt", 10, "Choose a JSON phrase keys file."],
    ["KEYS.JSON", 3_145_729, "That file is too large to import."],
  ])("a dropped %s is refused", async (name, size, message) => {
    const { calls } = await importView({ import_snippets: ok(1) });
    const drop = screen.getByTestId("phrase-keys-drop");
    fireEvent.drop(drop, { dataTransfer: { files: [file(name, "[]", size)] } });
    await flush();
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(calls("import_snippets")).toEqual([]);
  });
});
