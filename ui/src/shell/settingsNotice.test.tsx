import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { mountWith, ok, unmountAll } from "../settings/settingsTestKit";
import { emitShellEvent } from "../testing/fakeBridge";
import { SettingsNotice } from "./SettingsNotice";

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

  it("shows nothing while the settings are read and saved without trouble, or the shell cannot say", async () => {
    for (const answer of [ok([]), { status: "error" as const, error: "Command get_settings_notices not found" }]) {
      const { view } = await mountWith({}, <SettingsNotice />, { get_settings_notices: answer });
      expect(view.container.textContent).toBe("");
      unmountAll();
    }
  });
});
