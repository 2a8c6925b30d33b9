// The binding writes of a capture, with the failures the user is told about.
import { toast } from "sonner";
import { settingsStore } from "../../stores/useSettings";
import { translate } from "../../stores/translate";

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Writes the captured text; when the shell refuses it, puts the binding from before the capture back. */
export async function writeCapturedBinding(id: string, binding: string, saved: string): Promise<void> {
  try {
    await settingsStore().updateBinding(id, binding);
  } catch (error) {
    console.error("Failed to set shortcut:", error);
    toast.error(
      translate("settings.general.shortcut.errors.set", "Failed to set shortcut: {{error}}", { error: message(error) }),
    );
    if (saved)
      await restore(id, saved, [
        "settings.general.shortcut.errors.reset",
        "Failed to reset shortcut to original value",
      ]);
  }
}

export async function restoreSavedBinding(id: string, saved: string): Promise<void> {
  await restore(id, saved, ["settings.general.shortcut.errors.restore", "Failed to restore original shortcut"]);
}

async function restore(id: string, saved: string, [key, english]: readonly [string, string]) {
  try {
    await settingsStore().updateBinding(id, saved);
  } catch (error) {
    console.error("Failed to restore shortcut:", error);
    toast.error(translate(key, english));
  }
}

export function toastStartFailure(error: unknown) {
  console.error("Failed to start key recording:", error);
  toast.error(
    translate("settings.general.shortcut.errors.set", "Failed to set shortcut: {{error}}", { error: message(error) }),
  );
}
