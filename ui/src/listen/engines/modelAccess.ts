// What guards a speech model's download: publisher terms to acknowledge, a Hugging Face token for
// gated repositories, and the download block a card shows for a progress payload.
export type GateKind = "non_commercial" | "custom_review" | "commercial_license_required";

export interface TermsGate {
  kind: GateKind;
  licenseLabel: string;
  termsUrl: string;
  requiresVoiceConsent: boolean;
  note?: string;
  publisherName?: string;
}

const HUB = "https://huggingface.co/";
const gate = (
  kind: GateKind,
  licenseLabel: string,
  page: string,
  requiresVoiceConsent: boolean,
  note?: string,
): TermsGate => ({
  kind,
  licenseLabel,
  termsUrl: HUB + page,
  requiresVoiceConsent,
  ...(note ? { note } : {}),
});
const FISH = "Commercial use requires a separate Fish Audio license.";
const BREEZE = "Commercial use requires a separate written license from BreezeBlue.";

export const TERMS_GATES: Record<string, TermsGate> = {
  "xtts-v2": gate("non_commercial", "Coqui Public Model License", "coqui/XTTS-v2/blob/main/LICENSE.txt", true),
  "fish-audio-s2-pro": gate(
    "custom_review",
    "Fish Audio Research License",
    "mlx-community/fish-audio-s2-pro-bf16",
    true,
    FISH,
  ),
  "fish-audio-s2-pro-8bit": gate(
    "custom_review",
    "Fish Audio Research License",
    "mlx-community/fish-audio-s2-pro-8bit",
    true,
    FISH,
  ),
  "spark-tts-0.5b": gate("non_commercial", "CC-BY-NC-SA-4.0", "mlx-community/Spark-TTS-0.5B-bf16", false),
  "spark-tts-0.5b-4-6bit": gate("non_commercial", "CC-BY-NC-SA-4.0", "mlx-community/Spark-TTS-0.5B-4-6bit", false),
  "outetts-1b-4bit": gate("non_commercial", "CC-BY-NC-SA-4.0", "mlx-community/Llama-OuteTTS-1.0-1B-4bit", true),
  "breeze-tts-2-4bit": gate(
    "non_commercial",
    "BreezeBlue Research and Non-Commercial License",
    "mlx-community/Breeze-TTS-2-mlx-4bit/blob/main/LICENSE",
    true,
    BREEZE,
  ),
  "breeze-tts-2-bf16": gate(
    "non_commercial",
    "BreezeBlue Research and Non-Commercial License",
    "mlx-community/Breeze-TTS-2-mlx/blob/main/LICENSE",
    true,
    BREEZE,
  ),
  "voxtral-tts-4b": gate("non_commercial", "CC-BY-NC-4.0", "mlx-community/Voxtral-4B-TTS-2603-mlx-bf16", false),
  "voxtral-tts-4b-4bit": gate("non_commercial", "CC-BY-NC-4.0", "mlx-community/Voxtral-4B-TTS-2603-mlx-4bit", false),
  "lfm2-5-audio-1-5b": gate(
    "custom_review",
    "LFM Open License v1.0",
    "LiquidAI/LFM2.5-Audio-1.5B",
    false,
    "Review the custom LFM license before using this model in a distributed or commercial setting.",
  ),
};

/** Models whose weights need a Hugging Face token, with the page where access is granted. */
export const GATED_ACCESS: Record<string, string> = { "xtts-v2": `${HUB}coqui/XTTS-v2` };

export const ACKNOWLEDGEMENT_PREFIX = "wimdax.modelLicenseAcknowledgement.";
export const speechAcknowledgementId = (providerId: string, modelId: string) => `tts.${providerId}.${modelId}`;

export interface Acknowledgement {
  schemaVersion: 2;
  acknowledgementId: string;
  gateKind: GateKind;
  modelName: string;
  licenseLabel: string;
  termsUrl: string;
  publisherName: string | null;
  requiresVoiceConsent: boolean;
  usageAcknowledged: true;
  voiceConsentAcknowledged: boolean | null;
  acknowledgedAt: string;
}

export function acknowledgementRecord(
  id: string,
  modelName: string,
  terms: TermsGate,
  voiceConsent: boolean,
  now = new Date(),
): Acknowledgement {
  return {
    schemaVersion: 2,
    acknowledgementId: id,
    gateKind: terms.kind,
    modelName,
    licenseLabel: terms.licenseLabel,
    termsUrl: terms.termsUrl,
    publisherName: terms.publisherName ?? null,
    requiresVoiceConsent: terms.requiresVoiceConsent,
    usageAcknowledged: true,
    voiceConsentAcknowledged: terms.requiresVoiceConsent ? voiceConsent : null,
    acknowledgedAt: now.toISOString(),
  };
}

export function storeAcknowledgement(record: Acknowledgement): void {
  try {
    localStorage.setItem(ACKNOWLEDGEMENT_PREFIX + record.acknowledgementId, JSON.stringify(record));
  } catch {
    // A record that cannot be kept only means the terms are asked for again.
  }
}

/** True when a stored record still covers these terms: a changed label or page asks again. */
export function hasValidAcknowledgement(id: string, terms: TermsGate): boolean {
  try {
    const record = JSON.parse(
      localStorage.getItem(ACKNOWLEDGEMENT_PREFIX + id) ?? "null",
    ) as Partial<Acknowledgement> | null;
    return (
      !!record &&
      record.schemaVersion === 2 &&
      record.acknowledgementId === id &&
      record.licenseLabel === terms.licenseLabel &&
      record.termsUrl === terms.termsUrl &&
      record.usageAcknowledged === true &&
      (!terms.requiresVoiceConsent || record.voiceConsentAcknowledged === true)
    );
  } catch {
    return false;
  }
}

export interface ProgressPayload {
  repo_id?: string;
  stage?: string;
  phase?: string;
  error?: string | null;
  downloaded_bytes?: number | null;
  total_bytes?: number | null;
  file_index?: number | null;
  file_count?: number | null;
}

export interface SummaryInput {
  progress: ProgressPayload | null;
  localError: string | null;
  busy: boolean;
  activeLabel: string;
  failedLabel?: string;
  cancelledLabel?: string;
  cancelledDetail?: string;
}

export interface Summary {
  state: "downloading" | "failed" | "cancelled";
  title: string;
  detail?: string;
  error?: string;
  progress: number | null;
  canCancel: boolean;
  retryLabel: string | null;
}

/** Percent by bytes, else by files, else null for an amount not known. */
export function downloadPercent(progress: ProgressPayload | null): number | null {
  if (!progress) return null;
  if (progress.total_bytes && progress.total_bytes > 0)
    return Math.min(100, Math.round(((progress.downloaded_bytes ?? 0) / progress.total_bytes) * 100));
  if (progress.file_count && progress.file_count > 0)
    return Math.min(100, Math.round(((progress.file_index ?? 0) / progress.file_count) * 100));
  return null;
}

/** The card's download block, or null when there is nothing to show. */
export function downloadStateSummary(input: SummaryInput): Summary | null {
  const { progress, localError, busy } = input;
  const stage = progress?.stage ?? progress?.phase;
  const errors = [progress?.error, localError].filter((e): e is string => !!e);
  const cancelled = stage === "cancelled" || errors.some((e) => /cancel/i.test(e));
  const failed = !cancelled && (errors.length > 0 || stage === "failed");
  const active = progress ? !cancelled && !failed && stage !== "complete" : busy;
  if (cancelled) {
    return {
      state: "cancelled",
      title: input.cancelledLabel ?? "Download cancelled",
      detail: input.cancelledDetail ?? "Download stopped. Start it again from this card.",
      progress: null,
      canCancel: false,
      retryLabel: "Resume",
    };
  }
  if (failed)
    return {
      state: "failed",
      title: input.failedLabel ?? "Download failed",
      error: errors[0],
      progress: null,
      canCancel: false,
      retryLabel: "Try again",
    };
  if (active)
    return {
      state: "downloading",
      title: input.activeLabel,
      progress: downloadPercent(progress),
      canCancel: true,
      retryLabel: null,
    };
  return null;
}
