// What the Screen OCR tab shows: routing modes, backends, licence gates and filters.
import type { OcrModelDescriptor } from "../bindings/types";

export const ROUTING_MODES = [
  [
    "native_then_backup",
    "nativeThenBackup",
    "Smart (default)",
    "Use the OS-native OCR first, fall back to Tesseract on failure or empty results.",
  ],
  ["native_only", "nativeOnly", "System OCR only", "Use the operating system's built-in OCR only."],
  [
    "backup_only",
    "backupOnly",
    "Tesseract only",
    "Always use the bundled Tesseract engine. Useful for parity testing or when system OCR underperforms.",
  ],
  ["auto", "auto", "Auto", "Let Wim Dax pick the best engine for your platform and current language coverage."],
] as const;

const BACKENDS: Record<string, string> = {
  paddle_det_rec: "Detector + recognizer",
  paddle_vl: "Vision-language",
  transformers_vl: "VL transformer",
  mlx_vl: "MLX VL",
  tessdata_pack: "Tessdata pack",
};
export const backendLabel = (backend: string) => BACKENDS[backend] ?? "OCR runtime";
export const backendKey = (backend: string) => (backend in BACKENDS ? backend : "other");

export type OcrPlatform = "mac" | "windows" | "linux" | "unknown";
export function ocrPlatform(userAgent: string): OcrPlatform {
  const ua = userAgent.toLowerCase();
  if (ua.includes("mac")) return "mac";
  if (ua.includes("win")) return "windows";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}

export function systemVendor(platform: OcrPlatform): { key: string; text: string; icon: string } {
  if (platform === "mac") return { key: "appleVision", text: "Apple Vision + Tesseract", icon: "apple_intelligence" };
  if (platform === "windows")
    return { key: "windowsMediaOcr", text: "Windows.Media.Ocr + Tesseract", icon: "microsoft" };
  return { key: "linuxSystem", text: "Tesseract (system)", icon: "system_builtin" };
}

const QWEN_LICENSE = "https://huggingface.co/Qwen/Qwen2.5-VL-3B-Instruct/blob/main/LICENSE";
export const LICENCE_GATES: Record<string, { kind: string; label: string; terms: string; note?: string }> = {
  "chandra-ocr-2": {
    kind: "custom_review",
    label: "Modified OpenRAIL-M",
    terms: "https://huggingface.co/datalab-to/chandra-ocr-2",
    note: "Review the publisher's use restrictions before using this model outside personal, research, or covered startup use.",
  },
  "qwen2.5-vl-3b": { kind: "non_commercial", label: "Qwen Research License", terms: QWEN_LICENSE },
  "nanonets-ocr2-3b-mlx": { kind: "non_commercial", label: "Qwen Research License", terms: QWEN_LICENSE },
};

export const SYSTEM_CARD_TITLE = "System OCR";

/** Whether the system card passes the provider filter and the search. */
export function systemCardShown(filter: string, search: string, vendor: string): boolean {
  if (filter === "neural" || filter === "tesseract") return false;
  const text = search.trim().toLowerCase();
  if (!text) return true;
  const haystack = [
    SYSTEM_CARD_TITLE,
    vendor,
    ...ROUTING_MODES.flatMap(([, , title, description]) => [title, description]),
  ]
    .join(" ")
    .toLowerCase();
  return haystack.includes(text);
}

export function modelShown(model: OcrModelDescriptor, filter: string, search: string): boolean {
  if (filter === "system") return false;
  if (filter === "neural" && model.backend === "tessdata_pack") return false;
  if (filter === "tesseract" && model.backend !== "tessdata_pack") return false;
  const text = search.trim().toLowerCase();
  if (!text) return true;
  return [model.title, model.vendor, model.description, model.languages_label].join(" ").toLowerCase().includes(text);
}
