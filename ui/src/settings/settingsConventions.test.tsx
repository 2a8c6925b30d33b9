import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../bindings/types";
import type { DropdownOption } from "../components/Dropdown";
import { settingsStore } from "../stores/useSettings";
import { ResetButton } from "./ResetButton";
import { SettingDropdown } from "./SettingDropdown";
import { SettingToggle } from "./SettingToggle";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "./settingsTestKit";

const OPTIONS: DropdownOption[] = [
  { value: "top", label: "Top" },
  { value: "bottom", label: "Bottom" },
];

describe("SettingsConventions", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  describe("a refused write springs back without a message", () => {
    it.each([
      ["the shell's sentence", refused("Autostart could not be written.")],
      ["a command that is not there", refused("Command change_autostart_setting not found")],
    ])("%s", async (_, answer) => {
      const { view, calls } = await mountWith(
        { autostart_enabled: false },
        <SettingToggle settingKey="autostart_enabled" label={["x.autostart", "Launch on Startup"]} />,
        { change_autostart_setting: answer },
      );
      fireEvent.click(view.getByRole("switch", { name: "Launch on Startup" }));
      await flush();
      expect(calls("change_autostart_setting")).toEqual([{ enabled: true }]);
      expect(view.getByRole("switch").getAttribute("aria-checked")).toBe("false");
      expect(view.queryByRole("alert")).toBeNull();
    });
  });

  it("keeps a newer value when an older write fails afterwards", async () => {
    const first = deferred();
    const { core } = await mountWith({ app_theme: "light" }, <span />, { change_app_theme_setting: first.row });
    const store = settingsStore();
    const failing = store.updateSetting("app_theme", "dark");
    core.table.change_app_theme_setting = ok();
    await store.updateSetting("app_theme", "ocean");
    first.release(refused("Theme could not be written."));
    await failing;
    expect(store.getSetting("app_theme")).toBe("ocean");
  });

  it("shows the default while the key is absent and calls the extra handler after the write", async () => {
    const changed = vi.fn();
    const { view, calls } = await mountWith(
      {},
      <SettingToggle
        settingKey="show_tray_icon"
        defaultValue
        label={["x.tray", "Show Tray Icon"]}
        onChange={changed}
      />,
      { change_show_tray_icon_setting: ok() },
    );
    const toggle = view.getByRole("switch", { name: "Show Tray Icon" });
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(toggle);
    await flush();
    expect(calls("change_show_tray_icon_setting")).toEqual([{ enabled: false }]);
    expect(changed).toHaveBeenCalledWith(false);
  });

  describe("ResetButton", () => {
    it.each([
      ["writes the default record's value", { overlay_position: "bottom" as const }, [{ position: "bottom" }]],
      ["does nothing for a key the record lacks", {}, []],
    ] as [string, Partial<AppSettings>, unknown[]][])("%s", async (_, defaults, expected) => {
      const { view, calls } = await mountWith(
        { overlay_position: "top" },
        <ResetButton settingKey="overlay_position" />,
        { change_overlay_position_setting: ok() },
        defaults,
      );
      fireEvent.click(view.getByRole("button", { name: "Reset" }));
      await flush();
      expect(calls("change_overlay_position_setting")).toEqual(expected);
    });
  });

  describe("SettingDropdown", () => {
    const dropdown = (props: { loading?: boolean; options?: DropdownOption[] }) => (
      <SettingDropdown
        settingKey="overlay_position"
        title="Overlay"
        options={props.options ?? OPTIONS}
        loading={props.loading}
        loadingPlaceholder="Loading..."
      />
    );

    it.each([
      ["loading", { loading: true }, "Loading..."],
      ["without options", { options: [] }, "Loading..."],
    ])("is disabled %s and shows the loading text", async (_, props, text) => {
      const { view } = await mountWith({ overlay_position: "top" }, dropdown(props));
      const trigger = view.getByRole("button", { name: /Overlay/ });
      expect(trigger).toHaveProperty("disabled", true);
      expect(trigger.textContent).toContain(text);
    });

    it("is disabled while its key is being written and enabled after", async () => {
      const write = deferred();
      const { view, calls } = await mountWith({ overlay_position: "top" }, dropdown({}), {
        change_overlay_position_setting: write.row,
      });
      fireEvent.click(view.getByRole("button", { name: "Overlay: Top" }));
      fireEvent.click(screen.getByRole("option", { name: "Bottom" }));
      await flush();
      expect(calls("change_overlay_position_setting")).toEqual([{ position: "bottom" }]);
      expect(view.getByRole("button", { name: "Overlay: Bottom" })).toHaveProperty("disabled", true);
      write.release(ok());
      await flush();
      expect(view.getByRole("button", { name: "Overlay: Bottom" })).toHaveProperty("disabled", false);
    });
  });
});
