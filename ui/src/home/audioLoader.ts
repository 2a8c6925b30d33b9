// A recording of the history as a playable address, read through the shell's file access.
import { commands } from "../bindings/commands";
import { invoke } from "../lib/invoke";

export async function loadHistoryAudio(fileName: string): Promise<string | null> {
  try {
    const path = await commands.getAudioFilePath(fileName);
    if (path.status === "error") throw new Error(String(path.error));
    const bytes = await invoke<ArrayBuffer | number[]>("plugin:fs|read_file", { path: path.data });
    const data = bytes instanceof ArrayBuffer ? bytes : new Uint8Array(bytes);
    return URL.createObjectURL(new Blob([data], { type: "audio/wav" }));
  } catch (error) {
    console.error("Failed to get audio file path:", error);
    return null;
  }
}
