// Download progress from a partial file and a smoothed download speed.

export interface DownloadProgress {
  model_id: string;
  downloaded: number;
  total: number;
  percentage: number;
}

export interface DownloadStatistics {
  startTime: number;
  lastUpdate: number;
  totalDownloaded: number;
  speed: number;
}

const MIB = 1_048_576;

/** Never above 99 % from the partial file alone: only the completion event finishes a download. */
export function progressFromPartial(
  modelId: string,
  partialBytes: number,
  sizeMb: number,
  tracked: DownloadProgress | undefined,
): DownloadProgress {
  const total = tracked && tracked.total > 0 ? tracked.total : sizeMb > 0 ? sizeMb * MIB : 0;
  const computed = total > 0 ? Math.min(99, (partialBytes / total) * 100) : (tracked?.percentage ?? 0);
  return {
    model_id: modelId,
    total,
    downloaded: Math.max(partialBytes, tracked?.downloaded ?? 0),
    percentage: Math.max(computed, tracked?.percentage ?? 0),
  };
}

// Updates closer together than this would make the speed jump around.
const MIN_INTERVAL_MS = 500;

export function nextStatistics(
  previous: DownloadStatistics | undefined,
  downloaded: number,
  now: number,
): DownloadStatistics {
  if (!previous) return { startTime: now, lastUpdate: now, totalDownloaded: downloaded, speed: 0 };
  const elapsed = now - previous.lastUpdate;
  if (elapsed <= MIN_INTERVAL_MS) return previous;
  const instant = Math.max(0, (downloaded - previous.totalDownloaded) / MIB / (elapsed / 1000));
  const speed = previous.speed > 0 ? 0.8 * previous.speed + 0.2 * instant : instant;
  return { ...previous, lastUpdate: now, totalDownloaded: downloaded, speed };
}
