// A dialog over a dimmed backdrop that keeps focus inside while it is open.
import { useRef, type KeyboardEvent, type ReactNode } from "react";
import { handleDialogKeys, useDialogFocusTrap } from "../utils/dialogFocus";

interface ModalFrameProps {
  label: string;
  className: string;
  initialFocus: string;
  onEscape: () => void;
  escapeDisabled?: boolean;
  // Keys the dialog handles itself before Escape and Tab; true when handled.
  onKey?: (event: KeyboardEvent) => boolean;
  onBackdrop?: () => void;
  children: ReactNode;
}

export function ModalFrame({
  label,
  className,
  initialFocus,
  onEscape,
  escapeDisabled,
  onKey,
  onBackdrop,
  children,
}: ModalFrameProps) {
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocusTrap(true, panel, initialFocus);
  const onKeyDown = (event: KeyboardEvent) => {
    if (onKey?.(event)) return;
    handleDialogKeys(event, panel.current, onEscape, escapeDisabled);
  };
  // The backdrop is named for the dialog's first class; a variant class only styles the panel.
  const backdrop = `${className.split(" ")[0]}__backdrop`;
  return (
    <div className={backdrop} onMouseDown={(event) => event.target === event.currentTarget && onBackdrop?.()}>
      <div ref={panel} className={className} role="dialog" aria-modal="true" aria-label={label} onKeyDown={onKeyDown}>
        {children}
      </div>
    </div>
  );
}
