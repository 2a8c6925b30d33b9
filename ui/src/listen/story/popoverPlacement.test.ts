import { describe, expect, it } from "vitest";
import { placeExpressionPopover, placeSoundsPopover } from "./popoverPlacement";

describe("popover placement", () => {
  it.each([
    [
      "a wide window, room below",
      100,
      { width: 1280, height: 900 },
      { left: 808, top: 110, width: 448, maxHeight: 766 },
    ],
    [
      "a window just under 640 px, with the narrow margin",
      100,
      { width: 639, height: 900 },
      { left: 179, top: 110, width: 448, maxHeight: 778 },
    ],
    [
      "a phone-wide window narrower than the popover",
      100,
      { width: 360, height: 700 },
      { left: 12, top: 110, width: 336, maxHeight: 578 },
    ],
    ["a field whose 280 px fit exactly below", 586, { width: 1280, height: 900 }, { top: 596, maxHeight: 280 }],
    ["a field too low for 280 px, moved up", 700, { width: 1280, height: 900 }, { top: 596, maxHeight: 280 }],
    [
      "a short window that cannot hold 280 px, moved up to the margin",
      100,
      { width: 1280, height: 300 },
      { top: 24, maxHeight: 252 },
    ],
    ["a window too short for 180 px", 100, { width: 1280, height: 200 }, { top: 24, maxHeight: 180 }],
  ])("places the expression popover for %s", (_, bottom, viewport, expected) => {
    const box = placeExpressionPopover({ bottom }, viewport);
    expect(box).toMatchObject(expected);
    expect(box.bottom).toBeUndefined();
  });

  const button = (top: number, right: number) => ({ top, bottom: top + 32, right });
  it.each([
    [
      "a wide window, room below",
      button(60, 700),
      { width: 1280, height: 900 },
      { left: 316, top: 100, width: 384, maxHeight: 776 },
    ],
    [
      "a button near the right edge, kept inside",
      button(60, 1270),
      { width: 1280, height: 900 },
      { left: 872, top: 100 },
    ],
    ["a button near the left edge, kept inside", button(60, 200), { width: 1280, height: 900 }, { left: 24, top: 100 }],
    [
      "a narrow window, with the narrow margin",
      button(60, 390),
      { width: 400, height: 700 },
      { left: 12, top: 100, width: 376, maxHeight: 588 },
    ],
    [
      "exactly 288 px below and more above",
      button(548, 700),
      { width: 1280, height: 900 },
      { top: 588, maxHeight: 288 },
    ],
    [
      "a low button with the room above",
      button(700, 700),
      { width: 1280, height: 900 },
      { left: 316, bottom: 208, maxHeight: 668 },
    ],
    [
      "less than 288 px below but more than above",
      button(100, 700),
      { width: 1280, height: 400 },
      { top: 140, maxHeight: 236 },
    ],
    [
      "a short window, above with at least 180 px",
      button(150, 700),
      { width: 1280, height: 300 },
      { bottom: 158, maxHeight: 180 },
    ],
    [
      "a short window, below with at least 180 px",
      button(100, 700),
      { width: 1280, height: 300 },
      { top: 140, maxHeight: 180 },
    ],
  ])("places the sounds popover for %s", (_, anchor, viewport, expected) => {
    const box = placeSoundsPopover(anchor, viewport);
    expect(box).toMatchObject(expected);
    expect("top" in expected ? box.bottom : box.top).toBeUndefined();
  });
});
