// Which models the model step offers first, which it hides behind a toggle, and which one counts
// as already installed.
import type { ModelInfo } from "../bindings/types";

export interface ModelChoice {
  recommended: ModelInfo[];
  others: ModelInfo[];
  downloaded: ModelInfo[];
  featured: ModelInfo | undefined;
  installed: ModelInfo | undefined;
}

export function modelChoice(models: readonly ModelInfo[], currentModel: string): ModelChoice {
  const missing = models.filter((model) => !model.is_downloaded);
  const recommended = missing.filter((model) => model.is_recommended);
  const others = missing.filter((model) => !model.is_recommended).sort((a, b) => a.size_mb - b.size_mb);
  const downloaded = models.filter((model) => model.is_downloaded);
  const installed =
    downloaded.find((model) => model.id === currentModel) ??
    downloaded.find((model) => model.is_recommended) ??
    downloaded[0];
  return { recommended, others, downloaded, featured: recommended[0], installed };
}
