import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import type { AnswerTable } from "../../testing/fakeBridge";
import { emitShellEvent } from "../../testing/fakeBridge";
import { settingsStore } from "../../stores/useSettings";
import { deferred, flush, mountWith, ok, unmountAll } from "../settingsTestKit";
import { PrivacyStorageSettingsSection } from "./PrivacyStorageSettingsSection";

function section(settings: Partial<AppSettings>, table: AnswerTable = {}) {
  return mountWith(settings, <PrivacyStorageSettingsSection />, {
    get_app_dir_path: ok("/home/user/.local/share/wim-dax"),
    update_history_limit: ok(),
    change_markdown_export_min_words_setting: ok(),
    ...table,
  });
}

const historyField = () => screen.getByRole("spinbutton", { name: "History Limit" }) as HTMLInputElement;

describe("PrivacySection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    ["none", "copy_to_clipboard", "Clipboard only", "false"],
    ["none", "dont_modify", "Clipboard only", "false"],
    ["ctrl_v", "dont_modify", "Enabled for insertion", "true"],
  ])("paste method %s with %s: the Accessibility tile reads %s", async (method, handling, status, active) => {
    const { view } = await section({ paste_method: method as never, clipboard_handling: handling as never });
    const tile = view.container.querySelector('[data-tile="accessibility"]')!;
    expect(tile.querySelector(".chip")?.textContent).toBe(status);
    expect(tile.getAttribute("data-active")).toBe(active);
  });

  // Where the desktop lets no keys reach other applications, the text cannot be inserted.
  it.each([
    ["weston", { keys: "none", clipboard: "process-only", shortcuts: "desktop-shortcuts" }, "History only"],
    [
      "GNOME without the portal",
      { keys: "desktop-portal", clipboard: "x11-clipboard", shortcuts: "desktop-shortcuts" },
      "Clipboard only",
    ],
  ])("on %s the text insertion tile reads %s", async (_, routes, status) => {
    const { view } = await section({ paste_method: "ctrl_v" }, { get_desktop_routes: ok(routes) });
    await flush();
    const tile = view.container.querySelector('[data-tile="accessibility"]')!;
    expect(tile.querySelector("strong")?.textContent).toBe("Text insertion");
    expect(tile.querySelector(".chip")?.textContent).toBe(status);
    expect(tile.getAttribute("data-active")).toBe("false");
    expect(view.container.textContent).not.toMatch(/screen recording/i);
  });

  describe("history limit", () => {
    it("writes once when the field is committed, not on every keystroke", async () => {
      const { calls } = await section({ history_limit: 5, recording_retention_period: "preserve_limit" });
      fireEvent.change(historyField(), { target: { value: "1" } });
      fireEvent.change(historyField(), { target: { value: "15" } });
      await flush();
      expect(calls("update_history_limit")).toEqual([]);
      fireEvent.blur(historyField());
      await flush();
      expect(calls("update_history_limit")).toEqual([{ limit: 15 }]);
    });

    it.each([
      ["0", [{ limit: 0 }]],
      ["", []],
      ["5000", [{ limit: 5000 }]],
      ["-3", []],
    ])("committing %j writes %j", async (typed, writes) => {
      const { calls } = await section({ history_limit: 5 });
      fireEvent.change(historyField(), { target: { value: typed } });
      fireEvent.keyDown(historyField(), { key: "Enter" });
      await flush();
      expect(calls("update_history_limit")).toEqual(writes);
    });
  });

  it.each([
    ["0", 1],
    ["2500", 1000],
    ["12", 12],
  ])("minimum word count %s is written as %s", async (typed, minWords) => {
    const { calls } = await section({ markdown_export_dir: "/tmp/notes", markdown_export_min_words: 3 });
    fireEvent.change(screen.getByRole("spinbutton", { name: "Minimum word count" }), { target: { value: typed } });
    await flush();
    expect(calls("change_markdown_export_min_words_setting")).toEqual([{ minWords }]);
  });

  it.each([
    ["days3", "Delete after 3 days"],
    ["days_3", "Delete after 3 days"],
    ["weeks_2", "Delete after 2 weeks"],
    ["months_3", "Delete after 3 months"],
    ["preserve_limit", "Keep saved history limit"],
    ["fortnight", "Keep until removed"],
  ])("retention %s reads %s", async (period, text) => {
    await section({ recording_retention_period: period as never });
    expect(screen.getByTestId("retention-chip").textContent).toBe(text);
  });

  it.each([
    [0, "Keep latest 5"],
    [12, "Keep latest 12"],
  ])("history limit %s offers %s", async (limit, label) => {
    await section({ history_limit: limit, recording_retention_period: "never" });
    fireEvent.click(screen.getByRole("button", { name: /^Auto-Delete Recordings/ }));
    expect(screen.getByRole("option", { name: label })).toBeTruthy();
  });

  it("leaves everything as it was when the folder dialog is cancelled", async () => {
    const dialog = deferred();
    const { calls } = await section({ markdown_export_dir: null }, { "plugin:dialog|open": dialog.row });
    fireEvent.click(screen.getByRole("button", { name: "Choose folder" }));
    await flush();
    expect(screen.getByRole("button", { name: "Choosing…" })).toHaveProperty("disabled", true);
    dialog.release(ok(null));
    await flush();
    expect(calls("plugin:dialog|open")).toEqual([{ options: { directory: true, multiple: false } }]);
    expect(calls("change_markdown_export_dir_setting")).toEqual([]);
    expect(screen.getByRole("button", { name: "Choose folder" })).toHaveProperty("disabled", false);
    expect(screen.getByRole("switch", { name: "Auto-export transcriptions to Markdown" })).toHaveProperty(
      "disabled",
      true,
    );
  });

  it("replaces the data folder row with the error when the folder cannot be read", async () => {
    await section({}, { get_app_dir_path: { status: "error", error: "No data folder." } });
    expect(screen.getByText("Error loading directory: No data folder.")).toBeTruthy();
    expect(historyField()).toBeTruthy();
  });

  it("shows only the first storage switch while off and keeps a status event for later", async () => {
    const off = {
      enabled: false,
      auto_detect: true,
      connected: false,
      configured_path: null,
      resolved_path: null,
      volume_name: null,
      model_count: 0,
    };
    const { core } = await section(
      { external_model_storage_enabled: false },
      { get_external_model_storage_status: ok(off), change_external_model_storage_enabled_setting: ok() },
    );
    expect(screen.getByRole("switch", { name: "Scan external storage for models" })).toBeTruthy();
    expect(screen.queryByRole("switch", { name: "Auto-detect Wim Dax folders on connected drives" })).toBeNull();
    const plugged = {
      ...off,
      enabled: true,
      connected: true,
      resolved_path: "/media/models/WimDax",
      volume_name: "MODELS",
      model_count: 3,
    };
    emitShellEvent("external-model-storage-changed", plugged);
    await flush();
    core.table.get_external_model_storage_status = { status: "error", error: "The drive is busy." };
    core.table.refresh_external_model_storage = { status: "error", error: "The drive is busy." };
    await settingsStore().updateSetting("external_model_storage_enabled", true);
    await flush();
    expect(screen.getByTestId("storage-chip").textContent).toBe("Connected: MODELS (3 models detected)");
    expect(screen.getByRole("textbox", { name: "External model folder path" })).toHaveProperty(
      "value",
      "/media/models/WimDax",
    );
  });
});
