import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { FakeCore, installWebkitBridge } from "../testing/fakeBridge";
import { flush, mountWith, ok, unmountAll } from "../settings/settingsTestKit";
import { TranslationSection } from "./TranslationSection";

const writes = {
  change_translation_output_mode_setting: ok(),
  change_translation_route_preference_setting: ok(),
  change_translation_bilingual_layout_setting: ok(),
  change_translation_target_language_setting: ok(),
};

const card = (title: string) => screen.getByText(title).closest("button") as HTMLButtonElement;

describe("TranslationSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("draws nothing before the settings are loaded", () => {
    installWebkitBridge(new FakeCore({}));
    const { container } = render(<TranslationSection />);
    expect(container.innerHTML).toBe("");
  });

  it("bilingual shows the layout group, going back hides it and leaves the stored layout", async () => {
    const { calls } = await mountWith(
      { translation_output_mode: "translated", translation_bilingual_layout: "source_then_translation" },
      <TranslationSection />,
      writes,
    );
    expect(screen.queryByText("Bilingual Layout")).toBeNull();
    fireEvent.click(card("Bilingual"));
    await flush();
    expect(screen.getByText("Bilingual Layout")).toBeTruthy();
    expect(card("Source first").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(card("Translated only"));
    await flush();
    expect(screen.queryByText("Bilingual Layout")).toBeNull();
    expect(calls("change_translation_bilingual_layout_setting")).toEqual([]);
    const modes = Object.keys(writes).flatMap((cmd) => calls(cmd).map((args) => [cmd, args]));
    expect(modes.map(([cmd]) => cmd)).toEqual([
      "change_translation_output_mode_setting",
      "change_translation_output_mode_setting",
    ]);
  });

  it("an unknown target language shows English on the card", async () => {
    await mountWith(
      { translation_output_mode: "translated", translation_target_language: "xx" },
      <TranslationSection />,
    );
    expect(screen.getByTestId("translation-target-name").textContent).toBe("English");
  });

  it("with output source the method and destination refuse changes and the stored method stays", async () => {
    const { calls } = await mountWith(
      { translation_output_mode: "source", translation_route_preference: "local_ai" },
      <TranslationSection />,
      writes,
    );
    expect(card("Local AI").getAttribute("aria-pressed")).toBe("true");
    expect(card("Online AI").disabled).toBe(true);
    fireEvent.click(card("Online AI"));
    await flush();
    expect(calls("change_translation_route_preference_setting")).toEqual([]);
    expect(card("Paste in place").disabled).toBe(true);
    expect(card("Replace selection").disabled).toBe(false);
  });
});
