import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useWideLayout } from "./sidebarCollapse";

// A window whose width is `widths[n]` at the query's n-th read (the last one after that), with
// the change listeners the page added.
function windowOfWidths(widths: number[]) {
  let reads = 0;
  const listeners: (() => void)[] = [];
  let width = () => widths[Math.min(reads++, widths.length - 1)];
  vi.stubGlobal("matchMedia", () => ({
    get matches() {
      return width() >= 769;
    },
    addEventListener: (_: string, listener: () => void) => listeners.push(listener),
    removeEventListener: () => {},
  }));
  return {
    resize(to: number) {
      width = () => to;
      listeners.forEach((listener) => listener());
    },
  };
}

describe("useWideLayout", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["narrowed before the page listened", [1200, 640], false],
    ["widened before the page listened", [640, 1200], true],
    ["as wide as at the first render", [1200], true],
  ])("follows a window %s", (_, widths, wide) => {
    windowOfWidths(widths);
    const { result } = renderHook(() => useWideLayout());
    expect(result.current).toBe(wide);
  });

  it("follows a later change of the window's width", () => {
    const window = windowOfWidths([1200]);
    const { result } = renderHook(() => useWideLayout());
    act(() => window.resize(640));
    expect(result.current).toBe(false);
  });
});
