import { useEffect, useMemo, useState } from "react";
import { commands } from "../../bindings/commands";
import { dataOf } from "../../lib/commandResult";
import { useModelStore } from "../../stores/useModelStore";
import { useSettings } from "../../stores/useSettings";
import { checkPermission } from "../../utils/permissions";
import { platform } from "../platform";
import { computeReadiness, type Permissions, type Readiness } from "./readiness";

export const READINESS_REFRESH_MS = 30000;

const ALL_GRANTED: Permissions = { microphone: true, accessibility: true, inputMonitoring: true };
// Linux asks for no permission at all.
const NONE_ASKED: Permissions = { microphone: true };
const unknown = (): Permissions =>
  platform() === "linux" ? NONE_ASKED : { microphone: null, accessibility: null, inputMonitoring: null };

const orFalse = (check: Promise<boolean>) => check.catch(() => false);

async function readPermissions(): Promise<Permissions> {
  const os = platform();
  if (os === "macos") {
    const [microphone, accessibility, inputMonitoring] = await Promise.all(
      (["microphone", "accessibility", "input_monitoring"] as const).map((p) => orFalse(checkPermission(p))),
    );
    return { microphone, accessibility, inputMonitoring };
  }
  if (os === "windows") {
    const microphone = await commands.getWindowsMicrophonePermissionStatus().then(
      (s) => s.overall_access !== "denied",
      () => false,
    );
    return { ...ALL_GRANTED, microphone };
  }
  return os === "linux" ? NONE_ASKED : ALL_GRANTED;
}

/** Re-reads permissions, the loaded model and the system model every 30 s; the gates follow every input at once. */
export function useDictationReadiness(): Readiness {
  const { settings, audioDevices } = useSettings();
  const { models } = useModelStore();
  const modelName = models.find((model) => model.id === settings?.selected_model)?.name ?? null;
  const [permissions, setPermissions] = useState(unknown);
  const [loadedModel, setLoadedModel] = useState<string | null>(null);
  const [platformModelAvailable, setPlatformModelAvailable] = useState<boolean | null>(null);
  useEffect(() => {
    let mounted = true;
    const refresh = async () => {
      const read = await readPermissions();
      const model = await dataOf(commands.getTranscriptionModelStatus()).catch(() => null);
      const platformModel = await commands.checkAppleIntelligenceAvailable().catch(() => false);
      if (!mounted) return;
      setPermissions(read);
      setLoadedModel(model);
      setPlatformModelAvailable(platformModel === true);
    };
    void refresh();
    const timer = setInterval(() => void refresh(), READINESS_REFRESH_MS);
    return () => {
      mounted = false;
      clearInterval(timer);
    };
  }, []);
  return useMemo(
    () =>
      computeReadiness({
        settings,
        microphones: audioDevices,
        permissions,
        loadedModel,
        modelName,
        platformModelAvailable,
      }),
    [settings, audioDevices, permissions, loadedModel, modelName, platformModelAvailable],
  );
}
