import { screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWith, ok, unmountAll } from "./settingsTestKit";
import { SettingsView, type SettingsSectionId } from "./SettingsView";

const HEADINGS: [SettingsSectionId, string][] = [
  ["general", "App & Dictation"],
  ["shortcuts", "Shortcuts"],
  ["recording-devices", "Recording & Devices"],
  ["output-paste", "Output & Paste"],
  ["corrections-settings", "Corrections"],
  ["screen-context", "Screen Context"],
  ["privacy", "Cloud routes allowed"],
  ["legal-model-terms", "Legal & Model Terms"],
  ["automation-agents", "Automation & Agents"],
  ["diagnostics", "Labs & Diagnostics"],
];

describe("SettingsView", () => {
  // Compiling the sections unit the first time takes longer than a lookup waits.
  beforeAll(() => import("./sections"), 20000);
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(unmountAll);

  it.each(HEADINGS)("loads the %s section with its heading", async (section, heading) => {
    await mountWith({ bindings: {} }, <SettingsView section={section} />, {
      get_runtime_memory_status: ok({ app_rss_mb: 1, sidecar_rss_mb: 0, sidecar_running: false }),
    });
    expect(await screen.findByRole("heading", { level: 2, name: heading })).toBeTruthy();
  });

  it("shows the About banner and nothing for a section it does not hold", async () => {
    const { view } = await mountWith({}, <SettingsView section="about" />);
    expect(await screen.findByText("Acknowledgments")).toBeTruthy();
    view.rerender(<SettingsView section={"no-such-section" as never} />);
    expect(view.container.textContent).toBe("");
  });
});
