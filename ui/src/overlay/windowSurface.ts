// What the overlay page tells the shell about its window, and what the shell tells it. The
// shell puts the window on screen only once the page has drawn the overlay it was shown for: it
// awaits `window.__WIM_DAX_OVERLAY_DRAWN__()`, which settles four frames after the content came
// up: the meter draws on the first, and the window shows what the page painted a frame or two
// later. The hook is there once the page listens to the shell's events, so the shell
// holds back the overlay's events until it sees it. Where no compositing manager runs, the
// window cannot be see-through and the shell sets `window.__WIM_DAX_OPAQUE_WINDOW__`: the page
// then fills the window itself.

declare global {
  interface Window {
    __WIM_DAX_OVERLAY_DRAWN__?: () => Promise<boolean>;
    __WIM_DAX_OPAQUE_WINDOW__?: boolean;
  }
}

const FRAMES = 4;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

export class DrawnSignal {
  private up = false;
  private reveal: () => void = () => {};
  private contentUp = this.pending();

  private pending() {
    return new Promise<void>((resolve) => {
      this.reveal = resolve;
    });
  }

  // The content is up (visible) or gone; called once the change has been committed.
  setShown(visible: boolean) {
    if (visible === this.up) return;
    this.up = visible;
    if (visible) this.reveal();
    else this.contentUp = this.pending();
  }

  async drawn(): Promise<boolean> {
    await this.contentUp;
    for (let frame = 0; frame < FRAMES; frame++) await nextFrame();
    return true;
  }
}

// Marks a window the page must fill.
export function startWindowSurface() {
  if (window.__WIM_DAX_OPAQUE_WINDOW__ === true) document.documentElement.dataset.window = "opaque";
}

// Offers the hook the shell awaits, once the page listens; the returned function withdraws it.
export function offerDrawnHook(signal: DrawnSignal) {
  window.__WIM_DAX_OVERLAY_DRAWN__ = () => signal.drawn();
  return () => {
    delete window.__WIM_DAX_OVERLAY_DRAWN__;
  };
}
