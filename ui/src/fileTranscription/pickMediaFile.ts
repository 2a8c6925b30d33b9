// The single-file dialog for audio and video that File Transcription and Enhance Audio open.
import { openFileDialog } from "../components/nativeDialogs";
import { translate } from "../stores/translate";
import { MEDIA_EXTENSIONS } from "./fileText";

/** The chosen path, or null when the dialog was dismissed or failed. */
export async function pickMediaFile(): Promise<string | null> {
  try {
    const chosen = await openFileDialog<string | null>({
      multiple: false,
      filters: [{ name: translate("dictate.files.mediaFilter", "Audio / Video"), extensions: MEDIA_EXTENSIONS }],
    });
    return typeof chosen === "string" ? chosen : null;
  } catch (failure) {
    console.error("Failed to pick a file:", failure);
    return null;
  }
}
