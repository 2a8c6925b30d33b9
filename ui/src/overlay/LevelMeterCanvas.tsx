// The level meter's canvas: redrawn once per display frame while `running`, with its backing
// store kept at its displayed size in device pixels.

import { useEffect, useRef } from "react";
import { BAR_COLOUR, type CanvasSurface, type LevelMeter } from "./levelMeter";

interface Props {
  meter: LevelMeter;
  running: boolean;
  className: string;
}

function fitBackingStore(canvas: HTMLCanvasElement): CanvasSurface {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  return { width, height, ratio };
}

function watchSize(canvas: HTMLCanvasElement, resized: () => void): () => void {
  if (typeof ResizeObserver === "undefined") {
    window.addEventListener("resize", resized);
    return () => window.removeEventListener("resize", resized);
  }
  const observer = new ResizeObserver(resized);
  observer.observe(canvas);
  return () => observer.disconnect();
}

export function LevelMeterCanvas({ meter, running, className }: Props) {
  const canvasRef = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !running) return;
    const painter = canvas.getContext("2d");
    if (!painter) return;
    const colour = getComputedStyle(canvas).getPropertyValue("--ov-bar").trim() || BAR_COLOUR;
    let surface = fitBackingStore(canvas);
    const stopWatching = watchSize(canvas, () => {
      surface = fitBackingStore(canvas);
    });
    let frame = 0;
    const draw = () => {
      meter.step();
      meter.draw(painter, surface, colour);
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => {
      cancelAnimationFrame(frame);
      stopWatching();
    };
  }, [meter, running]);

  return <canvas ref={canvasRef} className={className} aria-hidden="true" />;
}
