// Application-wide events turned into notifications.
import { toast } from "sonner";
import { useShellEvent } from "../lib/useShellEvent";
import { translate } from "../stores/translate";

interface ModelStateChange {
  event_type?: string;
  model_name?: string | null;
  error?: string | null;
}

interface StorageDisconnect {
  volume_name?: string | null;
  fell_back?: boolean;
}

export function modelStateNotice(change: ModelStateChange): { title: string; description?: string } | null {
  if (change.event_type === "loading_failed") {
    const model = change.model_name || translate("errors.modelLoadFailedUnknown", "unknown model");
    return {
      title: translate("errors.modelLoadFailed", "Failed to load model: {{model}}", { model }),
      description: change.error ?? undefined,
    };
  }
  return change.error ? { title: change.error } : null;
}

function storageNotice({ volume_name, fell_back }: StorageDisconnect) {
  const volume = (volume_name ?? "").trim();
  const key = fell_back ? "errors.externalStorageFallback" : "errors.externalStorageDisconnected";
  const defaults = fell_back
    ? [
        "Model storage on {{volume}} was disconnected; using the built-in storage.",
        "Model storage was disconnected; using the built-in storage.",
      ]
    : ["Model storage on {{volume}} was disconnected.", "Model storage was disconnected."];
  const text = volume ? translate(key, defaults[0], { volume }) : translate(`${key}Unnamed`, defaults[1]);
  if (fell_back) toast(text);
  else toast.error(text);
}

const showAsIs = (event: { payload: unknown }) => void toast.error(String(event.payload));

export function useShellNotifications() {
  useShellEvent<string>("recording-error", ({ payload }) =>
    toast.error(translate("errors.recordingFailed", "Failed to start recording: {{error}}", { error: payload })),
  );
  useShellEvent("translation-error", showAsIs);
  useShellEvent("tts-error", showAsIs);
  useShellEvent("rewrite-error", showAsIs);
  useShellEvent<ModelStateChange>("model-state-changed", ({ payload }) => {
    const notice = modelStateNotice(payload ?? {});
    if (notice) toast.error(notice.title, { description: notice.description });
  });
  useShellEvent<StorageDisconnect>("external-model-storage-disconnected", ({ payload }) =>
    storageNotice(payload ?? {}),
  );
}
