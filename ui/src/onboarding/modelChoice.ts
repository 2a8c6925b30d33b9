// Which models the model step offers first, which it hides behind a toggle, which ones cannot run
// on this computer, and which one counts as already installed.
import type { ModelInfo } from "../bindings/types";
import { canTranscribe, runsHere, type SpeechRows } from "./speechReadiness";

export interface ModelChoice {
  recommended: ModelInfo[];
  others: ModelInfo[];
  // Listed last, never offered for download.
  unavailable: ModelInfo[];
  downloaded: ModelInfo[];
  featured: ModelInfo | undefined;
  installed: ModelInfo | undefined;
}

/**
 * Offline a download cannot finish, so an installed model that transcribes is the choice shown
 * first and no download is featured; online the first recommended download is.
 */
export function modelChoice(
  models: readonly ModelInfo[],
  currentModel: string,
  rows: SpeechRows | null = null,
  online = true,
): ModelChoice {
  const unavailable = models.filter((model) => !runsHere(model, rows));
  const usable = models.filter((model) => runsHere(model, rows));
  const missing = usable.filter((model) => !model.is_downloaded);
  const recommended = missing.filter((model) => model.is_recommended);
  const others = missing.filter((model) => !model.is_recommended).sort((a, b) => a.size_mb - b.size_mb);
  const downloaded = usable.filter((model) => model.is_downloaded && canTranscribe(model, rows));
  const installed =
    downloaded.find((model) => model.id === currentModel) ??
    downloaded.find((model) => model.is_recommended) ??
    downloaded[0];
  const featured = online || !installed ? recommended[0] : undefined;
  return { recommended, others, unavailable, downloaded, featured, installed };
}
