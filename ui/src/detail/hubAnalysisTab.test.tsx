import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SpeechAnalysisModelDescriptor } from "../bindings/types";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { emitShellEvent } from "../testing/fakeBridge";
import { HubAnalysisTab } from "./HubAnalysisTab";

const engine = (extra: Partial<SpeechAnalysisModelDescriptor>): SpeechAnalysisModelDescriptor => ({
  id: "e",
  label: "Engine",
  provider: "Org",
  repo_id: "org/e",
  source_kind: "hugging_face" as never,
  source_url: null,
  license_label: null,
  gated: false,
  downloadable: true,
  installed: true,
  storage_location: null,
  local_path: null,
  size_hint_label: null,
  task: "asr" as never,
  engine: "onnx_runtime" as never,
  runtime: "onnx" as never,
  description: "",
  readiness: "ready" as never,
  supported_languages: [],
  output_contract: [],
  capabilities: {} as never,
  ...extra,
});
const selection = { asr_model_id: "asr-a", diarization_model_id: "dia-a", emotion_model_id: "emo-a" };
const both = engine({ id: "both", label: "Both Ways", task: "asr_diarization" as never });
const models = [
  engine({ id: "asr-a", label: "Asr A" }),
  engine({ id: "dia-a", label: "Dia A", task: "diarization" as never }),
  both,
];

describe("HubAnalysisTab", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  const mount = (list = models, table = {}) =>
    mountWith({}, <HubAnalysisTab searchQuery="" />, {
      get_speech_analysis_catalog: ok({ models: list, selection }),
      get_active_speech_analysis_downloads: ok([]),
      set_speech_analysis_selection: (args) =>
        ok({
          asr_model_id: args.asrModelId,
          diarization_model_id: args.diarizationModelId,
          emotion_model_id: args.emotionModelId,
        }),
      ...table,
    });
  const cardTitled = (title: string) =>
    screen.getByText(title, { selector: ".catalog-card__title" }).closest(".catalog-card") as HTMLElement;

  it("an asr_diarization engine is in both groups and selecting it in one leaves the other", async () => {
    const { calls } = await mount();
    expect(cardTitled("Both Ways")).toBeTruthy();
    fireEvent.click(cardTitled("Both Ways"));
    await flush();
    expect(calls("set_speech_analysis_selection")).toEqual([
      { asrModelId: "both", diarizationModelId: "dia-a", emotionModelId: "emo-a" },
    ]);
    fireEvent.click(screen.getByRole("radio", { name: "Speaker Isolation" }));
    expect(cardTitled("Both Ways")).toBeTruthy();
    expect(within(cardTitled("Dia A")).getByText("Active")).toBeTruthy();
  });

  it("a gated engine without a token keeps the dialog with the token-required text", async () => {
    const { calls } = await mount([engine({ id: "g", label: "Gated", gated: true, installed: false })], {
      get_hugging_face_token_status: ok({ configured: false, source: null }),
    });
    fireEvent.click(screen.getByRole("button", { name: "Download Gated" }));
    await flush();
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Continue" }));
    await flush();
    expect(within(screen.getByRole("dialog")).getByRole("alert").textContent).toBe(
      "Paste a Hugging Face read token, or save one with the HF CLI first.",
    );
    expect(calls("download_speech_analysis_model")).toEqual([]);
  });

  it("a download ending in Download cancelled. leaves no failure block", async () => {
    const download = deferred();
    await mount([engine({ id: "d", label: "Fetchable", installed: false })], {
      download_speech_analysis_model: download.row,
      cancel_speech_analysis_download: ok(null),
    });
    fireEvent.click(screen.getByRole("button", { name: "Download Fetchable" }));
    await flush();
    download.release(refused("Download cancelled."));
    await flush();
    expect(screen.queryByText("Setup failed")).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a blocked engine is listed under Unavailable with its badge and ignores clicks", async () => {
    const { calls } = await mount([
      engine({ id: "b", label: "Stuck", installed: false, downloadable: false, readiness: "blocked" as never }),
    ]);
    const unavailable = screen.getByTestId("analysis-unavailable");
    expect(within(unavailable).getByText("Blocked")).toBeTruthy();
    fireEvent.click(cardTitled("Stuck"));
    await flush();
    expect(calls("set_speech_analysis_selection")).toEqual([]);
  });

  it("a model-download-complete for an untracked id changes nothing", async () => {
    const { calls } = await mount();
    const loads = calls("get_speech_analysis_catalog").length;
    emitShellEvent("model-download-complete", "someone-else");
    await flush();
    expect(calls("get_speech_analysis_catalog").length).toBe(loads);
    emitShellEvent("model-download-complete", "both");
    await flush();
    expect(calls("get_speech_analysis_catalog").length).toBe(loads + 1);
  });
});
