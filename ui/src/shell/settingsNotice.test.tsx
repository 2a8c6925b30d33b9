import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { mountWith, ok, unmountAll } from "../settings/settingsTestKit";
import { emitShellEvent } from "../testing/fakeBridge";
import { SettingsNotice } from "./SettingsNotice";
import { StartupNotice } from "./StartupNotice";

const UNREAD = "The stored value of paste_delay_ms could not be read; its default is used.";
const NOT_SAVED =
  "The settings could not be saved: Failed to write '/data/settings_store.json': No space left on device. " +
  "The change is in effect and is saved as soon as that is possible.";

describe("SettingsNotice", () => {
  afterEach(unmountAll);

  it("names the unreadable field from the notices read at mount and follows each change", async () => {
    await mountWith({}, <SettingsNotice />, { get_settings_notices: ok([UNREAD]) });
    expect(screen.getByText(UNREAD)).toBeTruthy();

    act(() => emitShellEvent("settings-notices-changed", [NOT_SAVED, UNREAD]));
    const shown = screen.getAllByRole("status").map((notice) => notice.textContent);
    expect(shown).toEqual([NOT_SAVED, UNREAD]);

    act(() => emitShellEvent("settings-notices-changed", [UNREAD]));
    expect(screen.queryByText(NOT_SAVED)).toBeNull();
    expect(screen.getByText(UNREAD)).toBeTruthy();
  });

  it("shows nothing while all is well, or the shell cannot say", async () => {
    const shown = [
      { element: <SettingsNotice />, command: "get_settings_notices" },
      { element: <StartupNotice />, command: "get_startup_notices" },
    ];
    for (const { element, command } of shown) {
      for (const answer of [ok([]), { status: "error" as const, error: `Command ${command} not found` }]) {
        const { view } = await mountWith({}, element, { [command]: answer });
        expect(view.container.textContent).toBe("");
        unmountAll();
      }
    }
  });
});

const NO_LOGIN_ITEM =
  "Start at login could not be set as the settings ask: Could not create the autostart folder " +
  "/home/u/.config/autostart: Not a directory";
const NO_TRAY = "Failed to create tray icon; continuing without tray: no tray host";

describe("StartupNotice", () => {
  afterEach(unmountAll);

  it("names what the program started without, from the report read at mount and each one after", async () => {
    await mountWith({}, <StartupNotice />, { get_startup_notices: ok([NO_LOGIN_ITEM]) });
    expect(screen.getByText(NO_LOGIN_ITEM)).toBeTruthy();

    act(() => emitShellEvent("startup-notices-changed", [NO_LOGIN_ITEM, NO_TRAY]));
    const shown = screen.getAllByRole("status").map((notice) => notice.textContent);
    expect(shown).toEqual([NO_LOGIN_ITEM, NO_TRAY]);
  });
});
