import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { localPathsOfUriList } from "../lib/windowFileDrop";
import { emitShellEvent, type Answer } from "../testing/fakeBridge";
import { dropOnWindow } from "../testing/fileDrop";
import { pageCoreForEachTest } from "../testing/pageCore";
import { ENHANCE_ENGINE_KEY, writeEngineChoice } from "./engineChoice";
import { EnhanceAudioSection, khzText, minutesText } from "./EnhanceAudioSection";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const result = (fields = {}) => ({
  output_path: "/tmp/out/memo-enhanced.wav",
  sample_rate: 44100,
  duration_ms: 65_400,
  model: "rnnoise",
  ...fields,
});

describe("EnhanceAudio", () => {
  const page = pageCoreForEachTest(() => ({
    enhance_audio_file: ok(result()),
    denoise_runtime_status: ok({ installed: false }),
  }));

  async function open() {
    render(<EnhanceAudioSection />);
    await pause();
  }

  it.each([
    [
      "file:///home/ana/Rec%20one/memo.WAV\r\n# a comment\r\nhttps://example.com/x.wav\r\nfile://otherhost/x.wav\r\nfile://localhost/tmp/b.mp3",
      ["/home/ana/Rec one/memo.WAV", "/tmp/b.mp3"],
    ],
    ["", []],
    ["not a uri", []],
  ])("reads the local paths of %j", (list, paths) => {
    expect(localPathsOfUriList(list)).toEqual(paths);
  });

  it.each([
    [44100, "44.1 kHz"],
    [48000, "48 kHz"],
    [16000, "16 kHz"],
  ])("writes %d Hz as %s", (rate, text) => {
    expect(khzText(rate)).toBe(text);
  });

  it("reads an unknown stored engine as RNNoise and follows a change in this window and from another", async () => {
    localStorage.setItem(ENHANCE_ENGINE_KEY, "magic");
    await open();
    expect(screen.getByText("RNNoise")).toBeTruthy();
    act(() => writeEngineChoice("demucs"));
    expect(screen.getByText("Demucs (vocal isolation)")).toBeTruthy();
    act(
      () => void window.dispatchEvent(new StorageEvent("storage", { key: ENHANCE_ENGINE_KEY, newValue: "spectral" })),
    );
    expect(screen.getByText("Spectral")).toBeTruthy();
    act(() => void window.dispatchEvent(new StorageEvent("storage", { key: ENHANCE_ENGINE_KEY, newValue: "bogus" })));
    expect(screen.getByText("Spectral")).toBeTruthy();
  });

  it("shows Spectral's strength and sends the last strength with RNNoise too", async () => {
    localStorage.setItem(ENHANCE_ENGINE_KEY, "spectral");
    await open();
    fireEvent.change(screen.getByRole("slider"), { target: { value: "0.35" } });
    expect(screen.getByText("35%")).toBeTruthy();
    act(() => writeEngineChoice("rnnoise"));
    expect(screen.queryByRole("slider")).toBeNull();
    dropOnWindow("file:///home/ana/memo.WAV");
    await pause();
    expect(page.calls("enhance_audio_file")).toEqual([
      {
        path: "/home/ana/memo.WAV",
        outputPath: null,
        options: { model: "rnnoise", outputSampleRate: 48000, strength: 0.35 },
      },
    ]);
    expect(screen.getByText("Enhanced audio ready", { selector: "h4" })).toBeTruthy();
    expect(["44.1 kHz", "RNNOISE", "1:05"].every((badge) => screen.getByText(badge))).toBe(true);
    expect(screen.getByText("/tmp/out/memo-enhanced.wav")).toBeTruthy();
  });

  it("asks the shell for the window's file drops, follows its drag-and-drop events and enhances the first dropped path", async () => {
    const claims: boolean[] = [];
    window.webkit!.messageHandlers!.fileDrop = { postMessage: (claim) => void claims.push(claim) };
    const { unmount } = render(<EnhanceAudioSection />);
    await pause();
    expect(claims).toEqual([true]);
    act(() => emitShellEvent("drag-enter", { paths: [], position: { x: 10, y: 20 } }));
    expect(screen.getByText("Release to enhance")).toBeTruthy();
    act(() => emitShellEvent("drag-leave", { paths: [], position: { x: 0, y: 0 } }));
    expect(screen.queryByText("Release to enhance")).toBeNull();
    act(() => emitShellEvent("drag-over", { paths: [], position: { x: 12, y: 20 } }));
    act(() =>
      emitShellEvent("drag-drop", {
        paths: ["/home/ana/Rec one/memo.wav", "/home/ana/b.wav", 7],
        position: { x: 12, y: 20 },
      }),
    );
    await pause();
    expect(screen.queryByText("Release to enhance")).toBeNull();
    expect(page.calls("enhance_audio_file").map((call) => call.path)).toEqual(["/home/ana/Rec one/memo.wav"]);
    unmount();
    expect(claims).toEqual([true, false]);
  });

  it("refuses a dropped file that is not audio or video", async () => {
    await open();
    dropOnWindow("file:///home/ana/notes.txt");
    await pause();
    expect(screen.getByRole("alert").textContent).toBe("Drop an audio or video file to enhance.");
    expect(page.calls("enhance_audio_file")).toEqual([]);
  });

  it("offers the set-up panel for DeepFilterNet without its runtime and refuses to enhance", async () => {
    localStorage.setItem(ENHANCE_ENGINE_KEY, "deepfilternet");
    await open();
    await pause();
    expect(screen.getByText("Set up DeepFilterNet")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Output quality: 48 kHz · Full band" }).hasAttribute("disabled")).toBe(
      true,
    );
    dropOnWindow("file:///home/ana/memo.wav");
    await pause();
    expect(screen.getByRole("alert").textContent).toBe(
      "Set up DeepFilterNet in Noise removal models before enhancing with this engine.",
    );
    expect(page.calls("enhance_audio_file")).toEqual([]);
    expect(page.calls("denoise_runtime_status").length).toBeGreaterThanOrEqual(2);
  });

  it("shows the shell's refusal and the default text for a failure without one", async () => {
    page.core.table.enhance_audio_file = { status: "error", error: "The file has no audio stream." };
    await open();
    dropOnWindow("file:///home/ana/clip.mkv");
    await pause();
    expect(screen.getByRole("alert").textContent).toBe("The file has no audio stream.");
    page.core.table.enhance_audio_file = { status: "error", error: "" };
    dropOnWindow("file:///home/ana/clip.mkv");
    await pause();
    expect(screen.getByRole("alert").textContent).toBe("Failed to enhance the audio.");
    expect(minutesText(59_600)).toBe("1:00");
  });
});
