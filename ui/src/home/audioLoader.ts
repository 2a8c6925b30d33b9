// A recording of the history as a playable address, read through the shell's file access.
import { commands } from "../bindings/commands";
import { invoke } from "../lib/invoke";

/** A WAV file read through the shell as a blob: address; a path outside its reach rejects. */
export async function loadWavFile(path: string): Promise<string> {
  const bytes = await invoke<ArrayBuffer | number[]>("plugin:fs|read_file", { path });
  const data = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes);
  return URL.createObjectURL(new Blob([data], { type: "audio/wav" }));
}

export async function loadHistoryAudio(fileName: string): Promise<string | null> {
  try {
    const path = await commands.getAudioFilePath(fileName);
    if (path.status === "error") throw new Error(String(path.error));
    return await loadWavFile(path.data);
  } catch (error) {
    console.error("Failed to get audio file path:", error);
    return null;
  }
}
