// Where the voice list floats: under its trigger unless the room is above.

export interface ListPlacement {
  left: number;
  top: number;
  width: number;
  height: number;
  scrollHeight: number;
  upwards: boolean;
}

const EDGE = 12;

export function placeVoiceList(
  trigger: { left: number; top: number; bottom: number; width: number },
  viewport: { width: number; height: number },
): ListPlacement {
  const width = Math.min(Math.max(240, trigger.width), Math.max(180, viewport.width - 24));
  const left = Math.max(EDGE, Math.min(trigger.left, viewport.width - EDGE - width));
  const below = viewport.height - trigger.bottom - EDGE;
  const above = trigger.top - EDGE;
  const upwards = below < 180 && above > below;
  const height = Math.max(160, Math.min(320, upwards ? above : below));
  return {
    left,
    top: upwards ? trigger.top - height : trigger.bottom,
    width,
    height,
    scrollHeight: Math.max(96, height - 48),
    upwards,
  };
}
