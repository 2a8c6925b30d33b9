// Where the Story Studio's expression and sounds popovers float in the viewport (position: fixed).

export interface Viewport {
  width: number;
  height: number;
}

/** A fixed box: `top` when it hangs below its anchor, `bottom` when it stands above it. */
export interface PopoverBox {
  left: number;
  top?: number;
  bottom?: number;
  width: number;
  maxHeight: number;
}

const MIN_HEIGHT = 180;

/** The gap kept to the viewport's edges: narrower on small windows. */
function edgeMargin(viewport: Viewport): number {
  return viewport.width < 640 ? 12 : 24;
}

/**
 * Right-aligned, 10 px under the field; when the wanted room does not fit below, it moves up just
 * so far that it does, and it may then cover the field.
 */
export function placeExpressionPopover(field: { bottom: number }, viewport: Viewport): PopoverBox {
  const margin = edgeMargin(viewport);
  const width = Math.min(448, viewport.width - 2 * margin);
  const wanted = Math.min(280, viewport.height - 2 * margin);
  const top = Math.min(field.bottom + 10, viewport.height - margin - wanted);
  return {
    left: viewport.width - margin - width,
    top,
    width,
    maxHeight: Math.max(MIN_HEIGHT, viewport.height - margin - top),
  };
}

/** Right edge on the button's, kept inside the viewport; 8 px below it unless the room is above. */
export function placeSoundsPopover(
  button: { top: number; bottom: number; right: number },
  viewport: Viewport,
): PopoverBox {
  const margin = edgeMargin(viewport);
  const width = Math.min(384, viewport.width - 2 * margin);
  const left = Math.max(margin, Math.min(button.right - width, viewport.width - margin - width));
  const below = viewport.height - margin - (button.bottom + 8);
  const above = button.top - 8 - margin;
  if (below >= Math.min(288, viewport.height - 2 * margin) || below > above) {
    return { left, top: button.bottom + 8, width, maxHeight: Math.max(MIN_HEIGHT, below) };
  }
  return { left, bottom: viewport.height - (button.top - 8), width, maxHeight: Math.max(MIN_HEIGHT, above) };
}
