import { useRef, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useWindowFollow } from "./useWindowFollow";
import "./components.css";

const WIDTH = 200;
const EDGE = 12;
const GAP = 8;
const ASSUMED_HEIGHT = 60;

export interface TooltipPlacement {
  side: "top" | "bottom";
  left: number;
  top: number;
  arrowLeft: number;
}

interface Box {
  left: number;
  top: number;
  width: number;
  bottom: number;
}

/** Above or below the target, flipped when the preferred side lacks room, kept inside the window. */
export function placeTooltip(
  target: Box,
  preferred: "top" | "bottom",
  height: number | null,
  viewport: { width: number; height: number },
): TooltipPlacement {
  const h = height ?? ASSUMED_HEIGHT;
  const above = target.top - GAP - h;
  const below = target.bottom + GAP;
  let side = preferred;
  if (preferred === "top" && above < EDGE) side = "bottom";
  if (preferred === "bottom" && below + h > viewport.height - EDGE) side = "top";
  const centre = target.left + target.width / 2;
  const left = Math.max(EDGE, Math.min(centre - WIDTH / 2, viewport.width - EDGE - WIDTH));
  const arrowLeft = Math.max(EDGE, Math.min(centre - left, WIDTH - EDGE));
  return { side, left, top: side === "top" ? above : below, arrowLeft };
}

interface InfoTooltipProps {
  target: HTMLElement | null;
  position?: "top" | "bottom";
  children: ReactNode;
}

export function InfoTooltip({ target, position = "bottom", children }: InfoTooltipProps) {
  const bubble = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<TooltipPlacement | null>(null);
  useWindowFollow(
    target !== null,
    () => {
      if (!target) return;
      const measured = bubble.current?.offsetHeight || null;
      const viewport = { width: window.innerWidth, height: window.innerHeight };
      setPlacement(placeTooltip(target.getBoundingClientRect(), position, measured, viewport));
    },
    [target, position],
  );
  return createPortal(
    <div
      ref={bubble}
      role="tooltip"
      className={`info-tooltip info-tooltip--${placement?.side ?? position}`}
      style={{ position: "fixed", width: WIDTH, left: placement?.left ?? 0, top: placement?.top ?? 0 }}
    >
      {children}
      <span className="info-tooltip__arrow" style={{ left: placement?.arrowLeft ?? WIDTH / 2 }} />
    </div>,
    document.body,
  );
}
