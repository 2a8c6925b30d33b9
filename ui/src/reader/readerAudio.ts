// The program's audio cache for the open document: how much of it is ready, preparing the rest,
// and exporting the whole reading as an audiobook.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ReaderAudioCacheStatus } from "../bindings/types";
import { commands } from "../bindings/commands";
import { saveFileDialog } from "../components/nativeDialogs";
import { audiobookChapters } from "./readerPlayer";
import type { ReaderUnit } from "./readerText";

export const AUDIOBOOK_FORMATS = ["m4b", "mp3", "wav"] as const;
export type AudiobookFormat = (typeof AUDIOBOOK_FORMATS)[number];

export const READER_LANGUAGES: [string, string][] = [
  ["auto", "Auto"],
  ["en", "English"],
  ["es", "Spanish"],
  ["fr", "French"],
  ["de", "German"],
  ["it", "Italian"],
  ["pt", "Portuguese"],
  ["nl", "Dutch"],
  ["pl", "Polish"],
  ["ru", "Russian"],
  ["uk", "Ukrainian"],
  ["tr", "Turkish"],
  ["ar", "Arabic"],
  ["hi", "Hindi"],
  ["zh", "Chinese"],
  ["ja", "Japanese"],
  ["ko", "Korean"],
  ["vi", "Vietnamese"],
];

/** A reader language's name; a code not in the list is shown upper-cased. */
export const languageName = (code: string) =>
  READER_LANGUAGES.find(([value]) => value === code)?.[1] ?? code.toUpperCase();

export type AudioUnit = ReaderUnit & { presetId?: string | null };

export const requestUnits = (units: AudioUnit[]) =>
  units.map((unit) => ({ id: unit.id, text: unit.text, preset_id: unit.presetId ?? null }));

const withoutExtension = (name: string) => name.replace(/\.[^./]*$/, "");

export interface AudioDocument {
  id: string;
  name: string;
  /** The title the file's metadata gives, if any. */
  title: string | null;
  thumbnail: string | null;
}

const message = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : "");

export function useReaderAudio(
  document: AudioDocument | null,
  units: AudioUnit[],
  titles: string[],
  rate: number,
  language: string,
  onError: (message: string | null) => void,
) {
  const { t } = useTranslation();
  const [status, setStatus] = useState<ReaderAudioCacheStatus | null>(null);
  const [preparing, setPreparing] = useState(false);
  const [exporting, setExporting] = useState(false);
  const openId = useRef<string | null>(null);
  openId.current = document?.id ?? null;
  const shellLanguage = language === "auto" ? null : language;
  const documentId = document?.id ?? null;

  const refresh = useCallback(async () => {
    if (!documentId) return;
    try {
      const result = await commands.getReaderAudioCacheStatus(documentId, requestUnits(units), rate, shellLanguage);
      if (result.status === "error") throw new Error(String(result.error));
      if (openId.current === documentId) setStatus(result.data);
    } catch (error) {
      console.error("Failed to read Reader audio cache status:", error);
    }
  }, [documentId, units, rate, shellLanguage]);

  // Another language is other audio: the old answer no longer says anything.
  useEffect(() => setStatus(null), [language, documentId]);
  useEffect(() => void refresh(), [refresh]);

  const prepare = async () => {
    if (!documentId || units.length === 0 || preparing) return;
    void commands.ttsStop().catch(() => {});
    setPreparing(true);
    onError(null);
    try {
      const result = await commands.prepareReaderAudioCache(documentId, requestUnits(units), rate, shellLanguage);
      if (result.status === "error") throw new Error(String(result.error));
    } catch (error) {
      onError(
        message(error) || t("dictate.reader.audio.prepareFailed", { defaultValue: "Failed to prepare Reader audio." }),
      );
    }
    await refresh();
    setPreparing(false);
  };

  const exportAudiobook = async (format: AudiobookFormat) => {
    if (!document || units.length === 0) return;
    const stem = withoutExtension(document.name);
    // A book's own title names the audiobook; the file keeps the document's file name.
    const title = document.title ?? stem;
    let path: string | null = null;
    try {
      path = await saveFileDialog<string | null>({
        defaultPath: `${stem}.${format}`,
        filters: [
          {
            name:
              format === "wav"
                ? t("dictate.reader.audio.wavFilter", { defaultValue: "WAV audio" })
                : t("dictate.reader.audio.audiobookFilter", { defaultValue: "Audiobook" }),
            extensions: [format],
          },
        ],
      });
    } catch (error) {
      console.error("Failed to choose where to export Reader audio:", error);
    }
    if (!path) return;
    setExporting(true);
    onError(null);
    try {
      const result = await commands.exportReaderAudiobook(
        document.id,
        audiobookChapters(units, titles),
        path,
        format,
        rate,
        shellLanguage,
        title,
        null,
        document.thumbnail,
      );
      if (result.status === "error") throw new Error(String(result.error));
    } catch (error) {
      onError(
        message(error) || t("dictate.reader.audio.exportFailed", { defaultValue: "Failed to export Reader audio." }),
      );
    }
    setExporting(false);
  };

  return { status, preparing, exporting, refresh, prepare, exportAudiobook };
}
