import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import { emitShellEvent, type AnswerTable } from "../../testing/fakeBridge";
import { flush, mountWith, ok, unmountAll } from "../settingsTestKit";
import { ScreenContextSettingsSection } from "./ScreenContextSettingsSection";
import { DIAGNOSTICS_POLL_MS } from "./useScreenDiagnostics";

const diagnostics = (status: string, has_screen_permission = true) =>
  ok({ status, has_screen_permission, cache_size: 0, latest_capture_at_ms: null });

function section(settings: Partial<AppSettings>, table: AnswerTable = {}) {
  return mountWith(settings, <ScreenContextSettingsSection />, {
    get_screen_context_diagnostics: diagnostics("ready"),
    list_installed_apps: ok([{ bundle_id: "org.example.Notes", name: "Notes" }]),
    get_frontmost_app_for_exclusion: ok({ bundle_id: "org.example.Editor", localized_name: "Editor" }),
    change_screen_context_excluded_bundle_ids_setting: ok(),
    change_screen_context_idle_threshold_ms_setting: ok(),
    ...table,
  });
}

const openAdvanced = () => fireEvent.click(screen.getByRole("button", { name: "Advanced" }));

describe("ScreenContextSection", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
  });
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("disables every tuning control when off but keeps the exclusions", async () => {
    const { view } = await section({
      screen_context_enabled: false,
      screen_context_excluded_bundle_ids: ["org.example.Notes"],
    });
    openAdvanced();
    const enable = screen.getByRole("switch", { name: "Enable Screen Context" });
    expect(enable).toHaveProperty("disabled", false);
    for (const control of view.container.querySelectorAll("input[type=range], .dropdown__trigger, [role=switch]")) {
      if (control !== enable) expect(control.matches(":disabled")).toBe(true);
    }
    expect(screen.getByText("Notes")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Add current app" })).toHaveProperty("disabled", true);
  });

  it("adds the frontmost app once and names it; the second time it is already excluded", async () => {
    const { calls } = await section({ screen_context_excluded_bundle_ids: [] });
    fireEvent.click(screen.getByRole("button", { name: "Add current app" }));
    await flush();
    expect(calls("change_screen_context_excluded_bundle_ids_setting")).toEqual([{ bundleIds: ["org.example.Editor"] }]);
    expect(screen.getByText("Editor")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Add current app" }));
    await flush();
    expect(screen.getByText("Editor is already excluded.")).toBeTruthy();
    expect(calls("change_screen_context_excluded_bundle_ids_setting")).toHaveLength(1);
  });

  it("shows an old object exclusion by its name and writes it back as its bundle id", async () => {
    const { calls } = await section({
      screen_context_excluded_bundle_ids: [
        { bundle_id: "com.example.Mail", name: "Example Mail" },
        "org.example.notes",
      ] as never,
    });
    expect(screen.getByText("Example Mail")).toBeTruthy();
    expect(screen.getByText("Notes")).toBeTruthy();
    fireEvent.click(screen.getAllByRole("button", { name: "Remove" })[1]);
    fireEvent.click(screen.getByRole("button", { name: 'Remove "Notes" from screen context exclusions?' }));
    await flush();
    expect(calls("change_screen_context_excluded_bundle_ids_setting")).toEqual([{ bundleIds: ["com.example.Mail"] }]);
  });

  it("stores an idle threshold of 90 s as 90,000 ms", async () => {
    const { calls } = await section({ screen_context_idle_threshold_ms: 60000 });
    openAdvanced();
    const slider = screen.getByRole("slider", { name: "Idle threshold" });
    fireEvent.change(slider, { target: { value: "90" } });
    fireEvent.blur(slider);
    await flush();
    expect(calls("change_screen_context_idle_threshold_ms_setting")).toEqual([{ thresholdMs: 90000 }]);
  });

  it("shows captures as live, slow or failing with the reason, not live while they fail", async () => {
    const cases = [
      {
        status: "failed",
        health: "failing",
        reason: "Timed out while capturing screen context.",
        badge: "Failing",
        tile: "Failing",
      },
      {
        status: "pending",
        health: "slow",
        reason: "The last capture took 650 ms of its 700 ms limit.",
        badge: "Slow",
        tile: "Slow",
      },
      {
        status: "pending",
        health: "live",
        reason: "The last capture took 120 ms of its 700 ms limit.",
        badge: "Live",
        tile: "Ready",
      },
    ];
    for (const c of cases) {
      const { view } = await section(
        {},
        {
          get_screen_context_diagnostics: ok({
            status: c.status,
            has_screen_permission: true,
            cache_size: 1,
            latest_capture_at_ms: null,
            capture_health: c.health,
            capture_health_reason: c.reason,
          }),
        },
      );
      const stats = view.container.querySelector(".section-header, .settings-section")!;
      expect(stats.textContent).toContain(c.badge);
      const tile = screen.getByText("Capture status").closest(".stat-tile")!;
      expect(tile.querySelector(".stat-tile__value")!.textContent).toBe(c.tile);
      expect(tile.querySelector(".stat-tile__hint")?.textContent ?? null).toBe(c.health === "live" ? null : c.reason);
      expect(view.container.textContent).not.toContain(c.health === "live" ? "Failing" : "Live");
      unmountAll();
    }
  });

  // What a session with no way to read the screen answers (a weston without grim or a portal)
  // before any dictation: the core's sentence, with no button, since no setting grants it here.
  const NO_ROUTE =
    "Wim Dax cannot read this screen: screen capture needs an X11 display, a wlroots compositor with grim or a desktop portal that takes screenshots, and this session offers none of them.";
  const noRoute = ok({
    status: "permission_denied",
    has_screen_permission: false,
    cache_size: 0,
    latest_capture_at_ms: null,
    last_error: NO_ROUTE,
    capture_health: null,
    capture_route: null,
  });

  it.each([
    ["no capture route", noRoute, "Unavailable", "Not available", "Not available", NO_ROUTE],
    ["no capture yet", diagnostics("paused_idle", false), "Paused", "Paused while idle", "Not tried yet", null],
    ["a capture read the screen", diagnostics("paused_idle", true), "Paused", "Paused while idle", "Available", null],
  ])("with %s tells what the desktop allows", async (_, answer, badge, status, access, sentence) => {
    const { view } = await section({}, { get_screen_context_diagnostics: answer });
    const header = view.container.querySelector(".section-header")!;
    expect(header.textContent).toContain(badge);
    expect(header.textContent).toContain(access);
    const tile = (label: string) =>
      screen.getByText(label, { selector: ".stat-tile *" }).closest(".stat-tile")!.querySelector(".stat-tile__value")!
        .textContent;
    expect([tile("Capture status"), tile("Screen capture")]).toEqual([status, access]);
    expect(screen.queryByTestId("screen-capture-unavailable")?.textContent ?? null).toBe(
      sentence && `Screen capture is not available here${sentence}`,
    );
    expect(view.container.textContent).not.toMatch(/screen recording/i);
    expect(screen.queryByRole("button", { name: /settings/i })).toBeNull();
  });

  it("reads diagnostics every 5 s and after each capture event", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const { core, calls } = await section({});
    expect(screen.getByText("Ready")).toBeTruthy();
    core.table.get_screen_context_diagnostics = diagnostics("paused_idle", false);
    await act(() => vi.advanceTimersByTimeAsync(DIAGNOSTICS_POLL_MS));
    await flush();
    expect(screen.getByText("Paused while idle")).toBeTruthy();
    expect(screen.getAllByText("Not tried yet")).toHaveLength(2);
    const before = calls("get_screen_context_diagnostics").length;
    await act(() => emitShellEvent("screen-context-status"));
    await act(() => emitShellEvent("screen-context-capture"));
    await flush();
    expect(calls("get_screen_context_diagnostics").length).toBe(before + 2);
  });
});
