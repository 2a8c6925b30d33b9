import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import { emitShellEvent, type Answer } from "../../testing/fakeBridge";
import type { Platform } from "../platform";
import { flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { bindingOf, formatBindingText, keyName, type KeyEventLike } from "./keyNames";
import { DesktopShortcutsHint } from "./DesktopShortcutsHint";
import { ShortcutEditor } from "./ShortcutEditor";

const transcribe = (current: string) => ({
  transcribe: {
    id: "transcribe",
    name: "Transcribe",
    description: "",
    default_binding: "ctrl+space",
    current_binding: current,
  },
});

const accepted = (args: Record<string, unknown>): Answer =>
  ok({ success: true, binding: { id: args.id, current_binding: args.binding }, error: null });

function mountEditor(settings: Partial<AppSettings>, table = {}) {
  return mountWith(settings, <ShortcutEditor shortcutId="transcribe" />, {
    suspend_binding: ok(),
    resume_binding: ok(),
    change_binding: accepted,
    start_tolva_keys_recording: ok(),
    stop_tolva_keys_recording: ok(),
    reset_binding: ok(),
    ...table,
  });
}

const press = (code: string, key = code, repeat = false) => fireEvent.keyDown(window, { code, key, repeat });
const release = (code: string, key = code) => fireEvent.keyUp(window, { code, key });
const bindingButton = () => screen.getByRole("button", { name: /Ctrl|Press keys|Super|Shift/ });

describe("ShortcutsSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  describe("where the desktop keeps the keys", () => {
    it.each([
      ["desktop-shortcuts", true],
      ["portal-global-shortcuts", false],
      ["x11-key-grabs", false],
    ])("the %s route shows the desktop's own way: %s", async (shortcuts, shown) => {
      await mountWith({}, <DesktopShortcutsHint />, { get_desktop_routes: ok({ session: "wayland", shortcuts }) });
      expect(screen.queryByTestId("desktop-binding-advice") !== null).toBe(shown);
    });

    // Where the desktop runs a command on a key's release a hold is a start and stop pair;
    // GNOME and KDE run a shortcut on its press only, so there it is a toggle; weston binds no key
    // to a command, so the toggle runs from a terminal or a launcher of its panel.
    it.each([
      [
        "sway",
        "~/.config/sway/config",
        [
          "bindsym --no-repeat Ctrl+Alt+space exec wim_dax --start-transcription",
          "bindsym --release Ctrl+Alt+space exec wim_dax --stop-transcription",
        ],
        /let go of Space/,
      ],
      [
        "Hyprland",
        "~/.config/hypr/hyprland.conf",
        [
          "bind = CTRL ALT, space, exec, wim_dax --start-transcription",
          "bindr = CTRL ALT, space, exec, wim_dax --stop-transcription",
        ],
        /let go of Space/,
      ],
      ["GNOME", "Custom Shortcuts", ["wim_dax --toggle-transcription"], /press it once to start/],
      ["KDE", "Command or Script", ["wim_dax --toggle-transcription"], /press it once to start/],
      [
        "weston",
        "weston runs no command on a key",
        ["wim_dax --toggle-transcription"],
        /in a terminal window, or from a launcher of weston's panel/,
      ],
    ])("%s is told what to bind where", async (compositor, where, lines, how) => {
      await mountWith({}, <DesktopShortcutsHint />, {
        get_desktop_routes: ok({ session: "wayland", compositor, shortcuts: "desktop-shortcuts" }),
      });
      const advice = screen.getByTestId("desktop-binding-advice");
      expect(advice.textContent).toContain(where);
      for (const line of lines) expect(advice.querySelector("code")?.textContent).toContain(line);
      expect(advice.textContent).toMatch(how);
      expect(advice.textContent).toContain("wim_dax --cancel");
    });

    it("says nothing when the routes cannot be read", async () => {
      await mountWith({}, <DesktopShortcutsHint />, { get_desktop_routes: refused("no session") });
      expect(screen.queryByRole("status")).toBeNull();
    });
  });

  describe("key names", () => {
    const rows: [string, KeyEventLike, Platform, string][] = [
      ["function key", { code: "F5" }, "linux", "f5"],
      ["letter", { code: "KeyK", key: "k" }, "linux", "k"],
      ["digit", { code: "Digit7" }, "linux", "7"],
      ["keypad digit", { code: "Numpad3" }, "linux", "numpad 3"],
      ["left shift", { code: "ShiftLeft" }, "linux", "shift"],
      ["right control", { code: "ControlRight" }, "linux", "ctrl"],
      ["alt on linux", { code: "AltLeft" }, "linux", "alt"],
      ["alt on mac", { code: "AltRight" }, "macos", "option"],
      ["meta on linux", { code: "MetaLeft" }, "linux", "super"],
      ["os key on windows", { code: "OSRight" }, "windows", "super"],
      ["meta on mac", { code: "MetaRight" }, "macos", "command"],
      ["escape", { code: "Escape" }, "linux", "esc"],
      ["page down", { code: "PageDown" }, "linux", "page down"],
      ["keypad plus", { code: "NumpadAdd" }, "linux", "numpad +"],
      ["backslash", { code: "Backslash" }, "linux", "\\"],
      ["unlisted code", { code: "IntlRo" }, "linux", "intlro"],
      ["arrow reduced to its word", { code: "ArrowLeft" }, "linux", "left"],
      ["key without code: Meta on windows", { key: "Meta" }, "windows", "win"],
      ["key without code: Meta on linux", { key: "Meta" }, "linux", "super"],
      ["key without code: Alt on mac", { key: "Alt" }, "macos", "option"],
      ["key without code: blank", { key: " " }, "linux", "space"],
      ["key without code: letter", { key: "Q" }, "linux", "q"],
      ["key without code: two words", { key: "Left Shift" }, "linux", "shift"],
      ["neither code nor key", { keyCode: 42 }, "linux", "unknown-42"],
      ["nothing at all", {}, "linux", "unknown-0"],
    ];
    it.each(rows)("%s", (_, event, platform, name) => expect(keyName(event, platform)).toBe(name));

    // Stored texts stay as they are; only what the row shows follows the platform.
    it.each([
      ["option+space", "Alt + Space", "Option + Space"],
      ["option+shift+space", "Alt + Shift + Space", "Option + Shift + Space"],
      ["command+k", "Super + K", "Command + K"],
      ["cmd+shift+space", "Super + Shift + Space", "Command + Shift + Space"],
      ["ctrl+alt+space", "Ctrl + Alt + Space", "Ctrl + Option + Space"],
      ["ctrl_left+option_left+R", "Left Ctrl + Left Alt + R", "Left Ctrl + Left Option + R"],
      ["command_right+shift_left+Space", "Right Super + Left Shift + Space", "Right Command + Left Shift + Space"],
      ["lctrl+ralt+a", "Left Ctrl + Right Alt + A", "Left Ctrl + Right Option + A"],
      ["altgr+e", "Right Alt + E", "Right Option + E"],
      ["CmdRight", "Right Super", "Right Command"],
      ["super+k", "Super + K", "Command + K"],
      ["ctrl_left+f5", "Left Ctrl + F5", "Left Ctrl + F5"],
      ["fn+page down", "fn + Page Down", "fn + Page Down"],
      ["escape", "Escape", "Escape"],
      ["", "", ""],
    ])("formats %s as %s on Linux and %s on macOS", (text, linux, mac) => {
      expect(formatBindingText(text, "linux")).toBe(linux);
      expect(formatBindingText(text, "macos")).toBe(mac);
    });

    it("names the keys of the platform the shell reports", () => {
      expect(formatBindingText("option+command+r")).toBe("Alt + Super + R");
    });

    it("puts modifiers first, keeping the order of each group", () => {
      expect(bindingOf(["k", "ctrl"])).toBe("ctrl+k");
      expect(bindingOf(["x", "Shift", "a", "super"])).toBe("Shift+super+x+a");
    });
  });

  describe("page capture", () => {
    it.each([
      ["super, shift, k released in order", ["MetaLeft", "ShiftLeft", "KeyK"]],
      ["released in reverse", ["KeyK", "ShiftLeft", "MetaLeft"]],
      ["k released first", ["KeyK", "MetaLeft", "ShiftLeft"]],
    ])("sends super+shift+k when %s", async (_, order) => {
      const { calls } = await mountEditor({ bindings: transcribe("ctrl+space") });
      fireEvent.click(bindingButton());
      expect(calls("suspend_binding")).toEqual([{ id: "transcribe" }]);
      press("MetaLeft", "Meta");
      press("ShiftLeft", "Shift");
      press("KeyK", "k");
      press("KeyK", "k", true);
      for (const code of order) release(code);
      await flush();
      expect(calls("change_binding")).toEqual([{ id: "transcribe", binding: "super+shift+k" }]);
      expect(bindingButton().textContent).toBe("Super + Shift + K");
    });

    it("orders k then ctrl as ctrl+k and ignores auto-repeats", async () => {
      const { calls } = await mountEditor({ bindings: transcribe("ctrl+space") });
      fireEvent.click(bindingButton());
      press("KeyK", "k");
      press("ControlLeft", "Control");
      press("KeyJ", "j", true);
      release("KeyK", "k");
      release("ControlLeft", "Control");
      await flush();
      expect(calls("change_binding")).toEqual([{ id: "transcribe", binding: "ctrl+k" }]);
    });

    it("Escape as the first key restores nothing when there was no binding and resumes it", async () => {
      const { calls, view } = await mountEditor({ bindings: transcribe("") });
      const keysButton = view.container.querySelector(".shortcut-editor__keys")!;
      fireEvent.click(keysButton);
      expect(keysButton.textContent).toBe("Press keys...");
      press("Escape");
      await flush();
      expect(calls("change_binding")).toEqual([]);
      expect(calls("resume_binding")).toEqual([{ id: "transcribe" }]);
    });

    it.each([
      ["an error result", refused("The combination is taken."), "Failed to set shortcut: The combination is taken."],
      [
        "success false without text",
        ok({ success: false, binding: null, error: null }),
        "Failed to set shortcut: Failed to update binding",
      ],
    ])("toasts %s and puts the saved binding back", async (_, refusal, toast) => {
      let first = true;
      const { calls } = await mountEditor(
        { bindings: transcribe("ctrl+space") },
        { change_binding: (args: Record<string, unknown>) => (first ? ((first = false), refusal) : accepted(args)) },
      );
      fireEvent.click(bindingButton());
      press("AltLeft", "Alt");
      release("AltLeft", "Alt");
      await flush();
      await flush();
      expect(calls("change_binding").map((c) => c.binding)).toEqual(["alt", "ctrl+space"]);
      expect(await screen.findByText(toast)).toBeTruthy();
      expect(bindingButton().textContent).toBe("Ctrl + Space");
    });

    it("resets only after the inline confirmation", async () => {
      const { calls } = await mountEditor({ bindings: transcribe("ctrl+space") });
      fireEvent.click(screen.getByRole("button", { name: "Reset" }));
      expect(calls("reset_binding")).toEqual([]);
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      fireEvent.click(screen.getByRole("button", { name: "Reset" }));
      fireEvent.click(screen.getAllByRole("button", { name: "Reset" }).at(-1)!);
      await flush();
      expect(calls("reset_binding")).toEqual([{ id: "transcribe" }]);
    });
  });

  describe("while capturing", () => {
    it.each([
      ["in the page", "shell"],
      ["through the shell", "tolva_keys"],
    ] as const)("keeps the keys from the page's own shortcuts %s, and lets them through after", async (_, keyboard) => {
      const shellShortcuts = vi.fn();
      window.addEventListener("keydown", shellShortcuts);
      try {
        await mountEditor({ bindings: transcribe("ctrl+space"), keyboard_implementation: keyboard });
        fireEvent.click(bindingButton());
        await flush();
        fireEvent.keyDown(document.body, { code: "ControlLeft", key: "Control", ctrlKey: true });
        fireEvent.keyDown(document.body, { code: "KeyK", key: "k", ctrlKey: true });
        expect(shellShortcuts).not.toHaveBeenCalled();
        fireEvent.keyDown(document.body, { code: "Escape", key: "Escape" });
        await flush();
        fireEvent.keyDown(document.body, { code: "KeyK", key: "k", ctrlKey: true });
        expect(shellShortcuts).toHaveBeenCalledTimes(1);
      } finally {
        window.removeEventListener("keydown", shellShortcuts);
      }
    });
  });

  describe("back-end capture", () => {
    const keys = (hotkey_string: string, is_key_down: boolean) =>
      act(() => emitShellEvent("tolva-keys-event", { hotkey_string, is_key_down }));

    it("ignores a key-up before any text, then stores the reported text and stops", async () => {
      const { calls } = await mountEditor({
        bindings: transcribe("ctrl+space"),
        keyboard_implementation: "tolva_keys",
      });
      fireEvent.click(bindingButton());
      await flush();
      expect(calls("start_tolva_keys_recording")).toEqual([{ bindingId: "transcribe" }]);
      await keys("", false);
      await flush();
      expect(calls("change_binding")).toEqual([]);
      await keys("ctrl+shift", true);
      expect(bindingButton().textContent).toBe("Ctrl + Shift");
      await keys("ctrl+shift+k", true);
      await keys("ctrl+shift+k", false);
      await flush();
      expect(calls("change_binding")).toEqual([{ id: "transcribe", binding: "ctrl+shift+k" }]);
      expect(calls("stop_tolva_keys_recording")).toHaveLength(1);
    });

    it("stops the recording when the row goes away", async () => {
      const { calls, view } = await mountEditor({
        bindings: transcribe("ctrl+space"),
        keyboard_implementation: "tolva_keys",
      });
      fireEvent.click(bindingButton());
      await flush();
      view.unmount();
      await flush();
      expect(calls("stop_tolva_keys_recording")).toHaveLength(1);
    });

    it("Escape stops and puts the saved binding back", async () => {
      const { calls } = await mountEditor({
        bindings: transcribe("ctrl+space"),
        keyboard_implementation: "tolva_keys",
      });
      fireEvent.click(bindingButton());
      await flush();
      await keys("alt", true);
      press("Escape");
      await flush();
      expect(calls("stop_tolva_keys_recording")).toHaveLength(1);
      expect(calls("change_binding")).toEqual([{ id: "transcribe", binding: "ctrl+space" }]);
    });

    it("resets without asking", async () => {
      const { calls } = await mountEditor({
        bindings: transcribe("ctrl+space"),
        keyboard_implementation: "tolva_keys",
      });
      fireEvent.click(screen.getByRole("button", { name: "Reset" }));
      await flush();
      expect(calls("reset_binding")).toEqual([{ id: "transcribe" }]);
    });
  });
});
