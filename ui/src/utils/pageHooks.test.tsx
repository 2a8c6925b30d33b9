import { act, cleanup, render, renderHook, screen } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDialogFocusTrap } from "./dialogFocus";
import { ProductWordmark } from "./ProductWordmark";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import { useElementById } from "../components/elementById";

const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));

function Dialog({ open, initial }: { open: boolean; initial?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useDialogFocusTrap(open, box, initial);
  return open ? (
    <div ref={box}>
      <button disabled>off</button>
      <button aria-hidden="true">hidden</button>
      <button style={{ display: "none" }}>invisible</button>
      <a>no address</a>
      <input aria-label="name" />
      <button className="confirm">OK</button>
    </div>
  ) : null;
}

describe("PageUtilities", () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    document.body.innerHTML = "";
  });

  describe("dialog focus trap", () => {
    it("focuses the first usable element on the next frame and gives focus back on close", async () => {
      render(<button>opener</button>);
      const opener = screen.getByRole("button", { name: "opener" });
      opener.focus();
      const { rerender } = render(<Dialog open />);
      expect(document.activeElement).toBe(opener);
      await nextFrame();
      expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "name" }));
      rerender(<Dialog open={false} />);
      expect(document.activeElement).toBe(opener);
    });

    it("prefers the initial selector", async () => {
      render(<Dialog open initial=".confirm" />);
      await nextFrame();
      expect(document.activeElement?.textContent).toBe("OK");
    });
  });

  describe("refresh on focus", () => {
    it("calls back on focus or visibility, at most once per interval, never while hidden", () => {
      vi.useFakeTimers({ now: 0 });
      const callback = vi.fn();
      renderHook(() => useRefreshOnFocus(callback, 1000));
      window.dispatchEvent(new Event("focus"));
      document.dispatchEvent(new Event("visibilitychange"));
      expect(callback).toHaveBeenCalledTimes(1);
      vi.setSystemTime(1500);
      const visibility = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
      document.dispatchEvent(new Event("visibilitychange"));
      expect(callback).toHaveBeenCalledTimes(1);
      visibility.mockReturnValue("visible");
      document.dispatchEvent(new Event("visibilitychange"));
      expect(callback).toHaveBeenCalledTimes(2);
    });
  });

  it("draws the wordmark with its accessible name", () => {
    render(<ProductWordmark />);
    const mark = screen.getByRole("img", { name: "Wim Dax" });
    expect(mark.getAttribute("viewBox")).toBe("0 0 360 88");
    expect(mark.querySelector("text")?.getAttribute("font-weight")).toBe("800");
  });

  it("finds a panel's mount point once it appears", async () => {
    const { result } = renderHook(() => useElementById("panel-root"));
    expect(result.current).toBeNull();
    const root = document.createElement("div");
    root.id = "panel-root";
    await act(async () => {
      document.body.appendChild(root);
      await Promise.resolve();
    });
    expect(result.current).toBe(root);
  });
});
