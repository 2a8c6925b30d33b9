// Keeping keyboard focus inside an open dialog.
import { useEffect, type RefObject } from "react";

const FOCUSABLE =
  'a[href], button:not([disabled]), textarea:not([disabled]), input:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex^="-"])';

function isVisible(element: HTMLElement): boolean {
  if (element.hidden) return false;
  const style = getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

export function focusableElements(container: Element): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (element) =>
      !element.hasAttribute("disabled") && element.getAttribute("aria-hidden") !== "true" && isVisible(element),
  );
}

/**
 * While enabled, focuses the initial element (or the first focusable one) on the next frame;
 * when disabled or unmounted, gives focus back to what had it before.
 */
export function useDialogFocusTrap(
  enabled: boolean,
  container: RefObject<HTMLElement | null>,
  initialFocusSelector?: string,
): void {
  useEffect(() => {
    if (!enabled) return;
    const previous = document.activeElement as HTMLElement | null;
    const frame = requestAnimationFrame(() => {
      const root = container.current;
      if (!root) return;
      const initial = initialFocusSelector ? root.querySelector<HTMLElement>(initialFocusSelector) : null;
      (initial ?? focusableElements(root)[0])?.focus();
    });
    return () => {
      cancelAnimationFrame(frame);
      if (previous && previous.isConnected) previous.focus();
    };
  }, [enabled, container, initialFocusSelector]);
}

interface KeyEventLike {
  key: string;
  shiftKey: boolean;
  preventDefault(): void;
}

/** Escape closes (unless disabled); Tab and Shift+Tab wrap around the dialog's focusable elements. */
export function handleDialogKeys(
  event: KeyEventLike,
  container: Element | null,
  close: () => void,
  escapeDisabled = false,
): void {
  if (event.key === "Escape") {
    event.preventDefault();
    if (!escapeDisabled) close();
    return;
  }
  if (event.key !== "Tab" || !container) return;
  const elements = focusableElements(container);
  if (elements.length === 0) return;
  const first = elements[0];
  const last = elements[elements.length - 1];
  if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  } else if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  }
}
