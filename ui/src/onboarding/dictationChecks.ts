// What a first dictation needs, asked of the app rather than assumed: a selected speech model
// that can transcribe here, a microphone, and a way to insert text.
import { useEffect, useState } from "react";
import type { AudioDevice } from "../bindings/types";
import { commands } from "../bindings/commands";
import { dataOf } from "../lib/commandResult";
import { useModelStore } from "../stores/useModelStore";
import { useSetting } from "../stores/useSettings";
import { translate } from "../stores/translate";
import { canTranscribe, readinessIssue, useSpeechRows } from "./speechReadiness";

export type CheckState = "checking" | "ready" | "blocked";

export interface Check {
  state: CheckState;
  text: string;
  detail?: string;
}

export interface DictationChecks {
  model: Check;
  microphone: Check;
  insertion: Check;
}

// Where a failing dictation is mended: the model list or the recording settings.
export type Problem = "model" | "microphone" | null;

const text = (key: string, english: string, values: Record<string, unknown> = {}) =>
  translate(`onboarding.firstDictation.checks.${key}`, english, values);

const CHECKING: Check = { state: "checking", text: "" };

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function useModelCheck(): Check {
  const store = useModelStore();
  const rows = useSpeechRows(store.models, store.currentModel);
  useEffect(() => {
    void store.store.initialize();
  }, [store.store]);
  if (store.loading) return { ...CHECKING, text: text("modelChecking", "Checking the speech model...") };
  const current = store.models.find((model) => model.id === store.currentModel);
  if (!current)
    return {
      state: "blocked",
      text: text("modelMissing", "No speech model is selected, so nothing can be transcribed yet."),
    };
  if (canTranscribe(current, rows))
    return {
      state: "ready",
      text: text("modelReady", "{{modelName}} is selected and can transcribe.", { modelName: current.name }),
    };
  return {
    state: "blocked",
    text: text("modelNotReady", "{{modelName}} is selected but cannot transcribe on this computer yet.", {
      modelName: current.name,
    }),
    detail: readinessIssue(current, rows),
  };
}

// The list always starts with the "default" entry, marked default while the system has a
// default input; the devices after it are the microphones. A chosen microphone that is not
// connected gives way to the system's default one. A default input the list leaves out (the
// monitor of an output) still records.
function microphoneCheck(devices: readonly AudioDevice[], selected: string | null | undefined): Check {
  const connected = devices.filter((device) => device.index !== "default");
  const systemInput = devices.some((device) => device.index === "default" && device.is_default);
  if (connected.length === 0 && systemInput)
    return {
      state: "ready",
      text: text("microphoneSystemInput", "No microphone is listed, so the system's default input is used."),
    };
  if (connected.length === 0) return { state: "blocked", text: text("microphoneMissing", "No microphone was found.") };
  const chosen = selected && selected.toLowerCase() !== "default" ? selected : null;
  if (chosen && connected.some((device) => device.name === chosen))
    return { state: "ready", text: text("microphoneReady", "The microphone {{name}} is connected.", { name: chosen }) };
  const names = connected.map((device) => device.name).join(", ");
  if (chosen)
    return {
      state: "ready",
      text: text("microphoneFallback", "{{name}} is not connected, so the system's default microphone is used.", {
        name: chosen,
      }),
      detail: text("microphoneConnected", "Connected: {{names}}", { names }),
    };
  return {
    state: "ready",
    text: text("microphoneDefault", "The system's default microphone is used."),
    detail: text("microphoneConnected", "Connected: {{names}}", { names }),
  };
}

function useMicrophoneCheck(): Check {
  const selected = useSetting("selected_microphone");
  const [devices, setDevices] = useState<AudioDevice[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    let active = true;
    dataOf(commands.getAvailableMicrophones())
      .then((listed) => active && setDevices(listed))
      .catch((error) => active && setFailure(messageOf(error)));
    return () => {
      active = false;
    };
  }, []);
  if (failure !== null) return { state: "blocked", text: failure };
  if (devices === null) return { ...CHECKING, text: text("microphoneChecking", "Looking for a microphone...") };
  return microphoneCheck(devices, selected);
}

function useInsertionCheck(): Check {
  // null while asking, "" once the input system is there, else its error.
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    let active = true;
    dataOf(commands.initializeInputSynthesis())
      .then(() => active && setFailure(""))
      .catch((error) => active && setFailure(messageOf(error)));
    return () => {
      active = false;
    };
  }, []);
  if (failure === null) return { ...CHECKING, text: text("insertionChecking", "Checking text insertion...") };
  if (failure === "")
    return { state: "ready", text: text("insertionReady", "Text can be inserted into the app in front.") };
  return { state: "blocked", text: failure };
}

export function useDictationChecks(): DictationChecks {
  return { model: useModelCheck(), microphone: useMicrophoneCheck(), insertion: useInsertionCheck() };
}

// The recognition errors name the model ("No transcription model is selected.", "Model failed
// to load."); the recording errors name the microphone or the recorder.
const MODEL_ERROR = /\bmodel\b/i;

export function problemOf(checks: DictationChecks, failure: string | null): Problem {
  if (checks.model.state === "blocked" || (failure !== null && MODEL_ERROR.test(failure))) return "model";
  if (checks.microphone.state === "blocked" || failure !== null) return "microphone";
  return null;
}
