// The content of each section, loaded the first time it is shown.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

const CONTENT: Record<string, LazyExoticComponent<ComponentType>> = {
  history: lazy(() => import("../home/DictateHistorySection").then((m) => ({ default: m.DictateHistorySection }))),
};

/** The section's page, or nothing while that page does not exist yet. */
export function sectionContent(id: string): LazyExoticComponent<ComponentType> | null {
  return CONTENT[id] ?? null;
}
