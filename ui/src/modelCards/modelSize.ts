// Sizes of models and downloads as people read them.
import { translate } from "../stores/translate";

const MIB = 1_048_576;

function number(value: number, decimals: number): string {
  return new Intl.NumberFormat(undefined, { maximumFractionDigits: decimals, minimumFractionDigits: decimals }).format(
    value,
  );
}

/** "1.5 GB", "15 GB", "85.3 MB", "240 MB"; "Unknown size" for nothing or nonsense. */
export function formatModelSize(megabytes: number): string {
  if (!Number.isFinite(megabytes) || megabytes <= 0) return translate("modelSelector.unknownSize", "Unknown size");
  if (megabytes >= 1024) {
    const gigabytes = megabytes / 1024;
    return `${number(gigabytes, gigabytes < 10 ? 1 : 0)} GB`;
  }
  return `${number(megabytes, megabytes < 100 ? 1 : 0)} MB`;
}

export function formatBytes(bytes: number): string {
  if (bytes === 0) return "0 MB";
  return formatModelSize(bytes / MIB);
}
