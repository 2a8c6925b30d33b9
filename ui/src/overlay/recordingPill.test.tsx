import { act, render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { emitShellEvent, FakeCore, installWebkitBridge, removeBridge } from "../testing/fakeBridge";
import { RecordingPill } from "./RecordingPill";

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("OverlayPage", () => {
  beforeEach(() => installWebkitBridge(new FakeCore(), "recording_overlay"));
  afterEach(removeBridge);

  it("shows the state, the levels and the partial text while a dictation runs", async () => {
    const { container } = render(
      <I18nextProvider i18n={createTranslator()}>
        <RecordingPill />
      </I18nextProvider>,
    );
    await settle();
    const pill = container.querySelector("#pill")!;
    const text = () => pill.querySelector(".overlay-text")!.textContent;
    const heights = () =>
      [...pill.querySelectorAll<HTMLElement>(".overlay-levels span")].map((bar) => bar.style.height);
    expect(pill.classList.contains("shown")).toBe(false);
    expect(heights()).toEqual(["2px", "2px", "2px", "2px", "2px"]);

    act(() => emitShellEvent("show-overlay", { state: "recording", style: "compact" }));
    expect(pill.classList.contains("shown")).toBe(true);
    expect(pill.getAttribute("data-state")).toBe("recording");
    expect(text()).toBe("");

    act(() => emitShellEvent("mic-level", [0.5, 2, "x", null]));
    expect(heights()).toEqual(["7px", "14px", "2px", "2px", "2px"]);

    act(() => emitShellEvent("partial-transcription", "hello there"));
    expect(text()).toBe("hello there");

    act(() => emitShellEvent("show-overlay", { state: "transcribing", style: "compact" }));
    expect(text()).toBe("Transcribing...");

    act(() => emitShellEvent("hide-overlay"));
    expect(pill.classList.contains("shown")).toBe(false);
    expect(text()).toBe("");
  });
});
