import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { BindingClashNotice } from "../../shell/BindingClashNotice";
import { emitShellEvent } from "../../testing/fakeBridge";
import { NAVIGATE_EVENT } from "../navigate";
import { mountWith, ok, unmountAll } from "../settingsTestKit";
import { requestShortcutEdit } from "./bindingClashes";
import { ShortcutEditor } from "./ShortcutEditor";

const bindings = {
  transcribe: {
    id: "transcribe",
    name: "Transcribe",
    description: "",
    default_binding: "ctrl+alt+space",
    current_binding: "option+space",
  },
};
const clash = {
  id: "transcribe",
  binding: "option+space",
  reason: "the key combination is already taken by another X client",
};
const TAKEN = "Alt + Space is taken by another program on this desktop.";
const table = { get_binding_clashes: ok([clash]), suspend_binding: ok(), resume_binding: ok() };

describe("BindingClashes", () => {
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("names the taken combination from the status read at mount and follows each change", async () => {
    await mountWith({ bindings }, <BindingClashNotice />, table);
    expect(screen.getByText(TAKEN)).toBeTruthy();
    act(() => emitShellEvent("binding-clashes-changed", []));
    expect(screen.queryByText(TAKEN)).toBeNull();
    act(() => emitShellEvent("binding-clashes-changed", [{ ...clash, binding: "ctrl_left+super+k" }]));
    expect(screen.getByText("Left Ctrl + Super + K is taken by another program on this desktop.")).toBeTruthy();
  });

  it("says nothing when nothing clashes", async () => {
    const { view } = await mountWith({ bindings }, <BindingClashNotice />, { get_binding_clashes: ok([]) });
    expect(view.container.textContent).toBe("");
  });

  it("opens Settings > Shortcuts with the binding's editor waiting for keys", async () => {
    const navigations: unknown[] = [];
    const onNavigate = (event: Event) => navigations.push((event as CustomEvent).detail);
    window.addEventListener(NAVIGATE_EVENT, onNavigate);
    const { calls, view } = await mountWith(
      { bindings },
      <>
        <BindingClashNotice />
        <ShortcutEditor shortcutId="transcribe" />
      </>,
      table,
    );
    const keys = view.container.querySelector(".shortcut-editor__keys")!;
    expect(keys.textContent).toBe("Alt + Space");
    fireEvent.click(screen.getByRole("button", { name: "Choose another shortcut" }));
    window.removeEventListener(NAVIGATE_EVENT, onNavigate);
    expect(navigations).toEqual([{ view: "settings", section: "shortcuts" }]);
    expect(keys.textContent).toBe("Press keys...");
    expect(calls("suspend_binding")).toEqual([{ id: "transcribe" }]);
  });

  it("starts the capture of an editor that mounts after the request, once", async () => {
    requestShortcutEdit("transcribe");
    const first = await mountWith({ bindings }, <ShortcutEditor shortcutId="transcribe" />, table);
    expect(first.view.container.querySelector(".shortcut-editor__keys")!.textContent).toBe("Press keys...");
    unmountAll();
    const again = await mountWith({ bindings }, <ShortcutEditor shortcutId="transcribe" />, table);
    expect(again.view.container.querySelector(".shortcut-editor__keys")!.textContent).toBe("Alt + Space");
  });
});
