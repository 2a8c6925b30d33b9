// Documents, answers and a playable audio element for the Reader's page tests.
import { act } from "@testing-library/react";
import { vi } from "vitest";
import type { ReaderDocument, ReaderRenderedPage, TtsVoicePreset } from "../bindings/types";
import type { Answer } from "../testing/fakeBridge";
import { defaultTuning } from "../voices/voicePresets";

export const ok = (data: unknown = null): Answer => ({ status: "ok", data });
export const pause = (ms = 0) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));

export const opened = (id: string, sections: string[], fields: Partial<ReaderDocument> = {}): ReaderDocument =>
  ({
    id,
    path: `/docs/${id}.txt`,
    name: `${id}.txt`,
    kind: "text",
    size_bytes: 2048,
    source_modified_ms: null,
    word_count: 20,
    page_count: 1,
    extraction_engine: "plain",
    thumbnail_data_url: null,
    text: sections.join("\n\n"),
    pages: [],
    sections: sections.map((text, index) => ({ index, title: "", text })),
    title: null,
    ...fields,
  }) as ReaderDocument;

/** A page of `text` laid out as one line of 10-point-wide words. */
export function renderedPage(index: number, text: string): ReaderRenderedPage {
  return {
    index,
    width: 200,
    height: 100,
    scale: 2,
    image_data_url: `data:image/png;base64,page${index}`,
    words: text.split(" ").map((word, at) => ({ text: word, x0: 10 * at, y0: 10, x1: 10 * at + 8, y1: 20 })),
  };
}

/** Unit audio of two words from the program; the page's audio element plays at once. */
export function playableAudio() {
  let made = 0;
  Object.assign(URL, { createObjectURL: () => `blob:unit-${++made}`, revokeObjectURL: () => {} });
  vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(async () => {});
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => {});
  return {
    synthesize_reader_audio_unit: ({ unit }: Record<string, unknown>) =>
      ok({
        path: `/cache/${(unit as { id: string }).id}.wav`,
        duration_ms: 4_000,
        words: [
          { text: "It", start_ms: 0, end_ms: 300 },
          { text: "was", start_ms: 300, end_ms: 600 },
        ],
        cache_hit: false,
        aligned: false,
      }),
    "plugin:fs|read_file": ok([82, 73, 70, 70]),
  };
}

/** A saved preset of the system voice `id`. */
export const voicePreset = (id: string, fields: Partial<TtsVoicePreset> = {}): TtsVoicePreset => ({
  id,
  label: `Voice ${id}`,
  provider_id: "system_builtin",
  model_id: "system-default",
  voice_id: id,
  voice_profile_id: null,
  voice_label_snapshot: null,
  locale_snapshot: null,
  tuning: defaultTuning(),
  ...fields,
});
