// A page loaded the first time it is shown. React keeps a lazy component's failed load for
// good, so a load that failed makes way for a new one: the page loads again when it is shown
// again.
import { lazy, type ComponentType, type LazyExoticComponent } from "react";

export type PageLoader = () => Promise<{ default: ComponentType }>;

/** The current lazy page of `load`: the same one until a load of it fails. */
export function reloadableLazy(load: PageLoader): () => LazyExoticComponent<ComponentType> {
  let page: LazyExoticComponent<ComponentType> | null = null;
  return () =>
    (page ??= lazy(() =>
      load().catch((error: unknown) => {
        page = null;
        throw error;
      }),
    ));
}
