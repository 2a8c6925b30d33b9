import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { playbackLocale, PreviewDialog, type PreviewRequest } from "./PreviewDialog";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });
const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

const refined: PreviewRequest = { request_id: "r1", preview_text: "Hello there.", source_text: "hello there" };
const translated: PreviewRequest = {
  request_id: "t1",
  preview_text: "Hallo.",
  source_text: "Hello.",
  translated_text: "Hallo.",
  origin: "translation_route",
  destination_label: "team_chat_window",
};

describe("PreviewDialog", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({ resolve_post_process_preview: ok() });
    installWebkitBridge(core);
  });
  afterEach(() => {
    cleanup();
    removeBridge();
  });

  const resolutions = () =>
    core.calls.filter((call) => call.cmd === "resolve_post_process_preview").map((call) => call.args);
  const editable = () => screen.getAllByRole("textbox").at(-1)!;

  it.each([
    ["Apply", true, "Edited words."],
    ["Cancel", false, null],
  ])("%s sends accepted %s with %s although the text was edited", async (button, accepted, finalText) => {
    const onClose = vi.fn();
    render(<PreviewDialog request={refined} onClose={onClose} />);
    fireEvent.change(editable(), { target: { value: "Edited words." } });
    fireEvent.click(screen.getByRole("button", { name: button }));
    await pause();
    expect(resolutions()).toEqual([{ requestId: "r1", accepted, finalText }]);
    expect(onClose).toHaveBeenCalled();
  });

  it("stays open with the error when the shell refuses, and Escape rejects", async () => {
    core.table.resolve_post_process_preview = refused("The preview has expired.");
    const onClose = vi.fn();
    render(<PreviewDialog request={refined} onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    await pause();
    expect(screen.getByRole("alert").textContent).toBe("The preview has expired.");
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await pause();
    expect(resolutions().at(-1)).toEqual({ requestId: "r1", accepted: false, finalText: null });
  });

  it("resolves only the newest of two requests", async () => {
    const { rerender } = render(<PreviewDialog request={refined} onClose={vi.fn()} />);
    rerender(<PreviewDialog request={{ ...refined, request_id: "r2", preview_text: "Second." }} onClose={vi.fn()} />);
    expect((editable() as HTMLTextAreaElement).value).toBe("Second.");
    fireEvent.click(screen.getByRole("button", { name: "Apply" }));
    await pause();
    expect(resolutions()).toEqual([{ requestId: "r2", accepted: true, finalText: "Second." }]);
  });

  it("shows a translation with its title, both texts and the destination", () => {
    render(<PreviewDialog request={translated} onClose={vi.fn()} />);
    expect(screen.getByRole("dialog", { name: "Review Translation" })).toBeTruthy();
    expect(screen.getByText("Translated")).toBeTruthy();
    expect(screen.getByText("Final output")).toBeTruthy();
    expect(screen.getByText("Destination: team chat window")).toBeTruthy();
  });

  it.each<[boolean, string | null, string | null, string | null]>([
    [true, "de", "fr", "fr"],
    [false, "de", "fr", "de"],
    [false, "auto", "fr", null],
    [false, null, "fr", null],
  ])("translation %s with recognition %s and target %s plays in %s", (translation, selected, target, locale) =>
    expect(playbackLocale(translation, selected, target)).toBe(locale),
  );

  it("plays the edited text with no voice and does not remember it", async () => {
    core.table.tts_speak = ok();
    render(<PreviewDialog request={refined} onClose={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "Play" }));
    await pause();
    expect(core.calls.find((call) => call.cmd === "tts_speak")?.args).toEqual({
      text: "Hello there.",
      locale: null,
      preferredVoiceId: null,
      trigger: "preview_modal",
      rememberLastOutput: false,
    });
  });
});
