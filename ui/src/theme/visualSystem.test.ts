import { afterEach, describe, expect, it, vi } from "vitest";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { applyAppearance, normalizeFontScale } from "./appearance";
import { SettingsStore } from "../stores/settingsStore";
import { startAppearanceSync } from "./appearanceSync";
import { contrast, mix, withAlpha } from "./colour";
import { READABLE_CONTRAST, themeProperties, themeSheet } from "./themeSheet";
import { PALETTES, PICKER_ORDER, THEMES } from "./themes";

// The declarations of the first rule whose selector is `selector`, in the sheet's text.
function rule(sheet: string, selector: string): Record<string, string> {
  const start = sheet.indexOf(`${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  const body = sheet.slice(sheet.indexOf("{", start) + 1, sheet.indexOf("}", start));
  return Object.fromEntries(
    body
      .split(";")
      .map((line) => line.trim())
      .filter(Boolean)
      .map((line) => {
        const colon = line.indexOf(":");
        return [line.slice(0, colon).trim(), line.slice(colon + 1).trim()];
      }),
  );
}

const root = document.documentElement;

describe("VisualSystem", () => {
  afterEach(() => {
    root.removeAttribute("data-theme");
    root.removeAttribute("style");
    removeBridge();
  });

  it.each([
    [2, 1.3],
    [1.3, 1.3],
    [1.05, 1.05],
    [0.5, 0.9],
    [undefined, 1],
    [null, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    ["1.2", 1],
  ])("font scale %s renders at %s", (value, scale) => {
    expect(normalizeFontScale(value)).toBe(scale);
    applyAppearance("light", value);
    expect(root.style.getPropertyValue("--app-font-scale")).toBe(String(scale));
  });

  it("sizes the document at 17 px times the scale", () => {
    expect(rule(themeSheet(), "html")["font-size"]).toBe("calc(17px * var(--app-font-scale))");
  });

  it.each([
    [undefined, "galaxy"],
    ["", "galaxy"],
    ["dark", "dark"],
    ["solarized", "solarized"],
    ["system", null],
  ])("theme %j sets data-theme %j", (theme, attribute) => {
    applyAppearance("galaxy", 1);
    applyAppearance(theme, 1);
    expect(root.getAttribute("data-theme")).toBe(attribute);
  });

  it("gives system the dark palette while the system is dark, with a softer accent tint", () => {
    const sheet = themeSheet();
    const media = sheet.slice(sheet.indexOf("@media (prefers-color-scheme: dark)"));
    const systemDark = rule(media, ":root:not([data-theme])");
    const dark = rule(sheet, ':root[data-theme="dark"]');
    expect(systemDark["--accent-soft"]).toBe("#7b9ce81f");
    expect(dark["--accent-soft"]).toBe("#7b9ce824");
    expect({ ...systemDark, "--accent-soft": "" }).toEqual({ ...dark, "--accent-soft": "" });
    expect(systemDark["--bg"]).toBe("#0a0b0d");
    expect(systemDark["--edge-highlight"]).toBe("#ffffff0d");
  });

  it("overrides every colour of the base block in each theme block", () => {
    const sheet = themeSheet();
    const base = Object.keys(themeProperties("light"));
    for (const theme of THEMES.filter((t) => t !== "system" && t !== "light")) {
      const block = rule(sheet, `:root[data-theme="${theme}"]`);
      const missing = base.filter((name) => !(name in block) && !name.startsWith("--app-background"));
      expect(missing, theme).toEqual([]);
      expect(block["--bg"]).toBe(PALETTES[theme]["--bg"]);
    }
    expect(rule(sheet, ':root[data-theme="galaxy"]')["--app-background"]).toBe(
      "linear-gradient(135deg, #120026f2 0%, #5b1aa8e6 58%, #ff4fd8ad 100%)",
    );
    expect(rule(sheet, ':root[data-theme="ocean"]')["--accent-foreground"]).toBe("#fff");
  });

  it.each(THEMES.filter((t) => t !== "system"))("keeps every text of %s readable on each of its surfaces", (theme) => {
    const p = themeProperties(theme);
    const pairs = ["--text", "--muted", "--text-subtle"].flatMap((text) =>
      ["--bg", "--panel-bg", "--card", "--surface-muted"].map((surface) => [text, surface]),
    );
    pairs.push(["--accent-foreground", "--accent"], ["--inverse-text", "--accent"]);
    const faint = pairs.filter(([text, surface]) => contrast(p[text], p[surface]) < READABLE_CONTRAST);
    expect(faint).toEqual([]);
    const selected = mix(p["--card"], p["--accent"], 0x24 / 0xff);
    expect(contrast(p["--text-subtle"], selected), "subtle text on a selected row").toBeGreaterThanOrEqual(
      READABLE_CONTRAST,
    );
  });

  it("lists fifteen themes in the pickers' order", () => {
    expect([...PICKER_ORDER].sort()).toEqual([...THEMES].sort());
    expect(PICKER_ORDER[0]).toBe("light");
    expect(PICKER_ORDER.at(-1)).toBe("system");
  });

  it.each([
    [mix("#000", "#fff", 0.5), "#808080"],
    [mix("#ffffff0f", "#000000", 0), "#ffffff0f"],
    [mix("#ff0000", "#0000ff", 0.25), "#bf0040"],
    [withAlpha("#7b9ce8", 0x24), "#7b9ce824"],
    [withAlpha("#ffffff0f", 0xff), "#ffffff"],
    [contrast("#000", "#fff").toFixed(1), "21.0"],
    [contrast("#767676", "#ffffff").toFixed(2), "4.54"],
  ])("derives %s as %s", (got, want) => {
    expect(got).toBe(want);
  });

  it("follows the settings store, which re-reads after settings-changed", async () => {
    const core = new FakeCore({
      get_app_settings: { status: "ok", data: { app_theme: "light", app_font_scale: 1.2 } },
    });
    installWebkitBridge(core);
    const store = new SettingsStore();
    const stopListening = await store.listenForChanges();
    const stop = await startAppearanceSync(store);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([root.getAttribute("data-theme"), root.style.getPropertyValue("--app-font-scale")]).toEqual([
      "light",
      "1.2",
    ]);
    core.table.get_app_settings = { status: "ok", data: { app_theme: "system", app_font_scale: 7 } };
    emitShellEvent("settings-changed");
    await vi.waitFor(
      () =>
        expect([root.getAttribute("data-theme"), root.style.getPropertyValue("--app-font-scale")]).toEqual([
          null,
          "1.3",
        ]),
      { timeout: 10_000 },
    );
    expect(core.calls.filter((call) => call.cmd === "get_app_settings")).toHaveLength(2);
    stop();
    stopListening();
  });
});
