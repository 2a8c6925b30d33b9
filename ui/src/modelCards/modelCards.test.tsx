import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ModelInfo } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { formatBytes, formatModelSize } from "./modelSize";
import { familyLabel, formatLabel, parameterCount } from "./modelLabels";
import { dedupeChips, modelCardChips, plainLanguageBadge } from "./modelChips";
import { ModelCard, type ModelCardProps } from "./ModelCard";
import { CatalogCard } from "./CatalogCard";
import { DownloadState } from "./DownloadState";

const MIB = 1_048_576;

function model(overrides: Partial<ModelInfo> = {}): ModelInfo {
  return {
    id: "small",
    name: "Whisper Small",
    description: "Balanced accuracy.",
    filename: "ggml-small.bin",
    url: null,
    sha256: null,
    size_mb: 465,
    is_downloaded: true,
    is_downloading: false,
    partial_size: 0,
    is_directory: false,
    engine_type: "Whisper",
    accuracy_score: 0,
    speed_score: 0,
    supports_translation: false,
    is_recommended: false,
    supported_languages: ["en", "de", "fr"],
    is_custom: false,
    storage_location: "local",
    ...overrides,
  };
}

const t = (_key: string, options: Record<string, unknown> & { defaultValue: string }) =>
  options.defaultValue.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(options[name]));

describe("ModelStore", () => {
  beforeAll(() => void createTranslator());
  afterEach(cleanup);

  describe("sizes", () => {
    it.each([
      [1500, "1.5 GB"],
      [15000, "15 GB"],
      [10240, "10 GB"],
      [85.26, "85.3 MB"],
      [240, "240 MB"],
      [0, "Unknown size"],
      [-3, "Unknown size"],
      [NaN, "Unknown size"],
      [Infinity, "Unknown size"],
    ])("%d MB is %j", (mb, text) => {
      expect(formatModelSize(mb)).toBe(text);
    });

    it("reads byte counts, with exactly zero as 0 MB", () => {
      expect(formatBytes(0)).toBe("0 MB");
      expect(formatBytes(50 * MIB)).toBe("50.0 MB");
      expect(formatBytes(1536 * MIB)).toBe("1.5 GB");
    });
  });

  describe("labels and chips", () => {
    it.each([
      [{ id: "mlx-granite-4.0-1b-speech-8bit", is_recommended: true }, "bestQuality"],
      [{ id: "apple-speech-analyzer" }, undefined],
      [{ id: "sense-voice-int8", is_recommended: true }, "fastest"],
      [{ id: "custom-model", is_recommended: true }, "balanced"],
      [{ id: "tiny", size_mb: 150 }, "smallest"],
      [{ id: "tiny", size_mb: 0 }, undefined],
      [{ id: "large", size_mb: 3000 }, undefined],
    ])("plain badge of %j is %s", (fields, badge) => {
      expect(plainLanguageBadge(model(fields))).toBe(badge);
    });

    it.each([
      [["Qwen3 ASR", "qwen3-asr-1.7b"], "1.7B"],
      [["lfm2-5-audio-1-5b"], "1.5B"],
      [["mlx-granite-4.0-1b-speech-8bit"], "1B"],
      [["Kokoro", "kokoro-82m"], "82M"],
      [["parakeet-tdt-0.6b-v3"], "0.6B"],
      [["fun-asr-nano-2512-4bit"], undefined],
      [["Whisper Small", "small", "ggml-small.bin"], undefined],
    ])("parameters of %j: %s", (texts, count) => {
      expect(parameterCount(texts)).toBe(count);
    });

    it.each([
      [["Distil-Whisper Large v3"], undefined, "Distil-Whisper"],
      [["whisper-large-v3-turbo"], undefined, "Whisper"],
      [["Apple SpeechAnalyzer"], undefined, "Apple"],
      [["dia-1.6b"], undefined, "Dia"],
      [["media player"], undefined, undefined],
      [["xyz"], "Acme speech runtime engine", "Acme speech"],
      [["xyz"], "runtime provider", undefined],
    ])("family of %j (fallback %j) is %s", (texts, fallback, family) => {
      expect(familyLabel(texts, fallback)).toBe(family);
    });

    it.each([
      [["whisper.cpp", "Whisper", "ggml-small.bin"], "GGML"],
      [["mlx-audio"], "MLX"],
      [["sherpa-onnx"], "ONNX"],
      [["model.gguf"], "GGUF"],
      [["plain"], undefined],
    ])("format of %j is %s", (texts, format) => {
      expect(formatLabel(texts)).toBe(format);
    });

    it("orders the chips and names languages, translation and realtime", () => {
      const chips = modelCardChips(
        model({
          id: "mlx-granite-4.0-1b-speech-8bit",
          name: "Granite Speech 1B",
          filename: "model.safetensors",
          size_mb: 1500,
          supports_translation: true,
        }),
        t,
        { runtimeLabel: "MLX runtime" },
      );
      expect(chips.map((chip) => chip.label)).toEqual([
        "Best Quality",
        "Params 1B",
        "1.5 GB",
        "Arch Granite",
        "Format MLX",
        "Internal storage",
        "EN+2",
        "Translate",
      ]);
      const realtime = modelCardChips(
        model({
          id: "apple-stream",
          name: "Apple Speech",
          filename: "",
          engine_type: "AppleSpeechStreaming",
          supported_languages: [],
          storage_location: null,
        }),
        t,
      );
      expect(realtime.map((chip) => chip.label)).toEqual(["Internal", "Arch Apple", "Auto", "Realtime"]);
    });

    it("drops repeated labels and source chips that repeat the family or format", () => {
      const chips = dedupeChips([
        { id: "architecture", label: "Arch Whisper", variant: "secondary", detail: "Whisper" },
        { id: "format", label: "Format GGML", variant: "secondary", detail: "GGML" },
        { id: "engine", label: "whisper", variant: "secondary" },
        { id: "backend", label: "Metal", variant: "secondary" },
        { id: "other", label: "metal", variant: "secondary" },
        { id: "source-x", label: "ggml", variant: "secondary" },
      ]);
      expect(chips.map((chip) => chip.id)).toEqual(["architecture", "format", "backend"]);
    });
  });

  describe("model card", () => {
    function renderCard(props: Partial<ModelCardProps> = {}) {
      const handlers = { onSelect: vi.fn(), onDownload: vi.fn(), onDelete: vi.fn(), onCancel: vi.fn() };
      render(<ModelCard model={model()} status="available" {...handlers} {...props} />);
      return handlers;
    }

    // A product name that no language changes has no entry: the core's name stands.
    it.each([
      ["tiny", "Core name", "Fastest multilingual Whisper model."],
      ["tiny.en", "Whisper Tiny (English)", "Fastest English-only Whisper model."],
      ["parakeet-tdt-0.6b-v3", "Core name", "Fast and accurate. Supports 25 European languages."],
      ["not-in-the-catalog", "Core name", "Core description."],
    ])("names %s by its own resource entries, or by the core's texts", (id, name, description) => {
      renderCard({ model: model({ id, name: "Core name", description: "Core description." }) });
      expect(screen.getByRole("button", { name })).toBeTruthy();
      expect(screen.getByText(description)).toBeTruthy();
    });

    it("selects an installed model when the card is pressed", () => {
      const { onSelect } = renderCard();
      fireEvent.click(screen.getByRole("button", { name: "Whisper Small" }));
      expect(onSelect).toHaveBeenCalledWith("small");
    });

    it("confirms a delete inline before deleting, and the open confirmation blocks selection", () => {
      const { onDelete, onSelect } = renderCard({ status: "active" });
      fireEvent.click(screen.getByRole("button", { name: "Delete" }));
      const group = screen.getByRole("group", { name: "Confirm action" });
      expect(group.textContent).toContain(
        "Delete Whisper Small? It is the active model — you'll need to pick another to dictate.",
      );
      expect(screen.queryByRole("button", { name: "Whisper Small" })).toBeNull();
      expect(onSelect).not.toHaveBeenCalled();
      fireEvent.click(within(group).getByRole("button", { name: "Delete" }));
      expect(onDelete).toHaveBeenCalledWith("small");
    });

    it("offers no delete for a model on external storage", () => {
      renderCard({ model: model({ storage_location: "external" }) });
      expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
      expect(screen.getByText("External drive")).toBeTruthy();
    });

    it("offers no delete for the built-in recogniser, which has no files of its own", () => {
      const { onSelect } = renderCard({
        model: model({ id: "apple-speech-analyzer", name: "Apple Speech", engine_type: "AppleSpeech", size_mb: 0 }),
      });
      expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Built-in (Whisper Base)" }));
      expect(onSelect).toHaveBeenCalledWith("apple-speech-analyzer");
    });

    it("says why a model cannot run here, and neither downloads nor selects it", () => {
      const reason = "MLX models run only on Apple silicon; this computer cannot run them.";
      renderCard({
        status: "downloadable",
        model: model({ size_mb: 1500, is_downloaded: false }),
        unavailableReason: reason,
      });
      expect(screen.getByRole("note").textContent).toBe(reason);
      expect(screen.getByText("Unavailable")).toBeTruthy();
      expect(screen.queryByRole("button", { name: /Download/ })).toBeNull();
      expect(screen.queryByText(/Large download/)).toBeNull();
      cleanup();
      renderCard({ unavailableReason: reason });
      expect(screen.queryByRole("button", { name: "Whisper Small" })).toBeNull();
    });

    it("offers a large download with its size and a warning, and is not selectable", () => {
      const { onDownload, onSelect } = renderCard({
        status: "downloadable",
        model: model({ size_mb: 1500, is_downloaded: false }),
      });
      fireEvent.click(screen.getByRole("button", { name: "Download Whisper Small (1.5 GB)" }));
      expect(onDownload).toHaveBeenCalledWith("small");
      expect(screen.getByText("Large download: 1.5 GB. Keep Wim Dax open until install finishes.")).toBeTruthy();
      expect(onSelect).not.toHaveBeenCalled();
    });

    it.each([
      [2.04, "50.0 MB / 100 MB · 2.0 MB/s · Keep Wim Dax open until install finishes."],
      [0.01, "50.0 MB / 100 MB · Waiting for data... · Keep Wim Dax open until install finishes."],
      [null, "50.0 MB / 100 MB · Keep Wim Dax open until install finishes."],
    ])("shows download progress at %s MB/s", (speed, detail) => {
      renderCard({
        status: "downloading",
        downloadProgress: 50,
        downloadSpeed: speed,
        downloadedBytes: 50 * MIB,
        totalBytes: 100 * MIB,
      });
      expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("50");
      expect(screen.getByText(detail)).toBeTruthy();
    });

    it("asks before cancelling a download", () => {
      const { onCancel } = renderCard({ status: "downloading", downloadProgress: null });
      expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      fireEvent.click(screen.getByRole("button", { name: "Keep downloading" }));
      expect(onCancel).not.toHaveBeenCalled();
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      fireEvent.click(screen.getByRole("button", { name: "Cancel download" }));
      expect(onCancel).toHaveBeenCalledWith("small");
    });

    it("shows badges, two at most, with the rest behind an overflow", () => {
      renderCard({ status: "active", showRecommended: true, model: model({ is_recommended: true, is_custom: true }) });
      expect(screen.getByText("Recommended")).toBeTruthy();
      expect(screen.getByText("Active")).toBeTruthy();
      expect(screen.queryByText("Custom")).toBeNull();
      expect(screen.getAllByTitle("Custom")).toHaveLength(1);
    });

    it("shows an unpacking sweep while extracting", () => {
      renderCard({ status: "extracting" });
      expect(screen.getByText("Unpacking model...")).toBeTruthy();
      expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBeNull();
    });
  });

  describe("catalogue card", () => {
    const chips = Array.from({ length: 8 }, (_, i) => ({
      id: `c${i}`,
      label: `Chip ${i}`,
      variant: "secondary" as const,
    }));

    it("shows six chips unless told otherwise, three footer facts and two source links", () => {
      const onOpenLink = vi.fn();
      render(
        <CatalogCard
          title="Voice pack"
          chips={chips}
          footerMeta={["Runtime", "MIT", "example.org", "extra"]}
          sourceLinks={[
            { label: "a", url: "https://a.example" },
            { label: "b", url: "https://b.example" },
            { label: "c", url: "https://c.example" },
          ]}
          onOpenLink={onOpenLink}
        />,
      );
      expect(screen.getAllByRole("listitem")).toHaveLength(6);
      expect(screen.getByTitle("Chip 6 Chip 7").textContent).toBe("+2");
      expect(screen.getByText("Runtime · MIT · example.org")).toBeTruthy();
      const links = screen.getAllByRole("button", { name: /^Open / });
      expect(links).toHaveLength(2);
      fireEvent.click(links[1]);
      expect(onOpenLink).toHaveBeenCalledWith("https://b.example");
    });

    it("keeps a chip limit the caller sets", () => {
      render(<CatalogCard title="x" chips={chips} chipLimit={3} />);
      expect(screen.getAllByRole("listitem")).toHaveLength(3);
    });

    it("offers retry and dismiss after a failed download, with the error as detail", () => {
      const onRetry = vi.fn();
      const onDismiss = vi.fn();
      render(
        <DownloadState
          state="failed"
          title="Downloading"
          error="Checksum mismatch."
          onRetry={onRetry}
          onDismiss={onDismiss}
        />,
      );
      expect(screen.getByText("Checksum mismatch.").className).toBe("download-state__error");
      expect(screen.queryByRole("progressbar")).toBeNull();
      fireEvent.click(screen.getByRole("button", { name: "Try again" }));
      fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
      expect(onRetry).toHaveBeenCalledTimes(1);
      expect(onDismiss).toHaveBeenCalledTimes(1);
    });

    it("closes an open cancel confirmation when the download can no longer be cancelled, and clamps progress", () => {
      const onCancel = vi.fn();
      const view = render(<DownloadState state="downloading" title="Downloading" progress={140} onCancel={onCancel} />);
      expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("100");
      fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
      expect(screen.getByRole("group", { name: "Cancel download?" })).toBeTruthy();
      view.rerender(
        <DownloadState state="downloading" title="Downloading" progress={99} cancellable={false} onCancel={onCancel} />,
      );
      expect(screen.queryByRole("group")).toBeNull();
      view.rerender(<DownloadState state="downloading" title="Downloading" progress={99} onCancel={onCancel} />);
      expect(screen.queryByRole("group")).toBeNull();
      expect(onCancel).not.toHaveBeenCalled();
    });
  });
});
