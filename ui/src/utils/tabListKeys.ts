// Arrow, Home and End keys for a row of tabs (role "tab") inside one container.

export type TextDirection = "ltr" | "rtl";

interface KeyEventLike {
  key: string;
  currentTarget: EventTarget | null;
  preventDefault(): void;
}

function enabledTabs(container: Element): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>('[role="tab"]')).filter(
    (tab) => tab.getAttribute("aria-disabled") !== "true" && !(tab as HTMLButtonElement).disabled,
  );
}

function currentIndex(tabs: HTMLElement[]): number {
  const focused = tabs.indexOf(document.activeElement as HTMLElement);
  if (focused >= 0) return focused;
  const selected = tabs.findIndex((tab) => tab.getAttribute("aria-selected") === "true");
  return selected >= 0 ? selected : 0;
}

function targetIndex(key: string, index: number, count: number, direction: TextDirection) {
  const forward = direction === "rtl" ? "ArrowLeft" : "ArrowRight";
  const backward = direction === "rtl" ? "ArrowRight" : "ArrowLeft";
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  if (key === forward || key === "ArrowDown") return (index + 1) % count;
  if (key === backward || key === "ArrowUp") return (index - 1 + count) % count;
  return null;
}

/** Moves focus (and, unless `activate` is false, the selection) to another tab; true when handled. */
export function handleTabListKeys(event: KeyEventLike, activate = true, direction: TextDirection = "ltr"): boolean {
  const container = event.currentTarget as Element | null;
  if (!container) return false;
  const tabs = enabledTabs(container);
  if (tabs.length === 0) return false;
  const next = targetIndex(event.key, currentIndex(tabs), tabs.length, direction);
  if (next === null) return false;
  event.preventDefault();
  tabs[next].focus();
  if (activate) tabs[next].click();
  return true;
}
