import { screen } from "@testing-library/react";
import { Suspense } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWith, ok, unmountAll } from "../settings/settingsTestKit";
import { SETTINGS_SECTIONS } from "../settings/SettingsView";
import { sectionContent } from "./sectionContent";

describe("MainShell", () => {
  beforeAll(() => import("../settings/sections"), 20000);
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(unmountAll);

  it("gives every settings section a page and none to an unknown one", () => {
    expect(SETTINGS_SECTIONS.filter((id) => sectionContent(id) === null)).toEqual([]);
    expect(sectionContent("no-such-section")).toBeNull();
  });

  it("shows the settings view in the settings sections, About with its update control", async () => {
    const General = sectionContent("general")!;
    await mountWith(
      {},
      <Suspense>
        <General />
      </Suspense>,
      { get_runtime_memory_status: ok({ app_rss_mb: 1, sidecar_rss_mb: 0, sidecar_running: false }) },
    );
    expect(await screen.findByRole("heading", { level: 2, name: "App & Dictation" })).toBeTruthy();
    unmountAll();
    const About = sectionContent("about")!;
    await mountWith(
      { update_checks_enabled: true },
      <Suspense>
        <About />
      </Suspense>,
      { "plugin:updater|check": ok(null) },
    );
    expect(await screen.findByRole("button", { name: "Check for updates" })).toBeTruthy();
  });
});
