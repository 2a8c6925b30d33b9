// How release notes and download sizes read in the update dialog.

/** Notes without leading lines that only repeat the version, and without leading blank lines. */
export function cleanNotes(notes: string | null | undefined, version: string): string {
  const lines = (notes ?? "").replace(/\r\n?/g, "\n").trim().split("\n");
  const repeats = new Set([version, `wim dax ${version}`, `v${version}`].map((line) => line.toLowerCase()));
  while (lines.length > 0 && repeats.has(lines[0].trim().toLowerCase())) lines.shift();
  while (lines.length > 0 && lines[0].trim() === "") lines.shift();
  return lines.join("\n").trim();
}

export function megabytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 MB";
  const mb = bytes / 1_048_576;
  return `${mb < 10 ? mb.toFixed(1) : Math.round(mb)} MB`;
}

/** Percent done, or null while the total is unknown. */
export function percentDone(downloaded: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.max(0, Math.round((downloaded / total) * 100)));
}
