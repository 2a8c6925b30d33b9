// A badge that opens a panel while the pointer rests on it or on the panel.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useWindowFollow } from "../components/useWindowFollow";

const EDGE = 12;
const GAP = 8;
const CLOSE_DELAY_MS = 120;

interface Box {
  left: number;
  top: number;
  width: number;
  bottom: number;
}

/** Below the badge and centred on it; above it when the bottom margin would be crossed. */
export function placeHoverPanel(
  badge: Box,
  panel: { width: number; height: number },
  viewport: { width: number; height: number },
) {
  const centred = badge.left + badge.width / 2 - panel.width / 2;
  const left = Math.max(EDGE, Math.min(centred, viewport.width - EDGE - panel.width));
  const below = badge.bottom + GAP;
  const top = below + panel.height > viewport.height - EDGE ? Math.max(EDGE, badge.top - GAP - panel.height) : below;
  return { left, top };
}

export function HoverBadge({
  label,
  className,
  children,
}: {
  label: ReactNode;
  className?: string;
  children: ReactNode;
}) {
  const badge = useRef<HTMLSpanElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const closing = useRef<ReturnType<typeof setTimeout>>(undefined);
  const [open, setOpen] = useState(false);
  const [place, setPlace] = useState({ left: 0, top: 0 });

  useEffect(() => () => clearTimeout(closing.current), []);
  useWindowFollow(open, () => {
    if (!badge.current) return;
    const size = { width: panel.current?.offsetWidth ?? 0, height: panel.current?.offsetHeight ?? 0 };
    setPlace(
      placeHoverPanel(badge.current.getBoundingClientRect(), size, {
        width: window.innerWidth,
        height: window.innerHeight,
      }),
    );
  }, []);
  const enter = () => {
    clearTimeout(closing.current);
    setOpen(true);
  };
  const leave = () => {
    closing.current = setTimeout(() => setOpen(false), CLOSE_DELAY_MS);
  };
  return (
    <>
      <span ref={badge} className={className} onPointerEnter={enter} onPointerLeave={leave}>
        {label}
      </span>
      {open &&
        createPortal(
          <div
            ref={panel}
            role="tooltip"
            className="history-hover-panel"
            style={place}
            onPointerEnter={enter}
            onPointerLeave={leave}
          >
            {children}
          </div>,
          document.body,
        )}
    </>
  );
}
