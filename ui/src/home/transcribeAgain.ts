// An entry without text (its transcription failed, or Wim Dax closed before it ran) heard again:
// its recording goes through file transcription and the words become the entry's transcript.
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { dataOf } from "../lib/commandResult";

export const NO_SPEECH_TEXT = "No speech was heard in the recording.";

/** The stored transcript; a refusal of any step is thrown with its text. */
export async function transcribeAgain(entry: Pick<HistoryEntry, "id" | "file_name">): Promise<string> {
  const path = await dataOf(commands.getAudioFilePath(entry.file_name));
  const text = (await dataOf(commands.transcribeFile(path))).text.trim();
  if (text === "") throw new Error(NO_SPEECH_TEXT);
  await dataOf(commands.updateHistoryEntryTranscription(entry.id, text));
  return text;
}

/** The entry as the list shows it once its transcript is stored. */
export function transcribed(entry: HistoryEntry, text: string): HistoryEntry {
  return { ...entry, transcription_text: text, transcription_status: "complete" };
}
