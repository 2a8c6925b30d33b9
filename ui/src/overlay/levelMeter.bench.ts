import { bench, describe } from "vitest";
import { DETAILED_BARS, LevelMeter, SMALL_BARS } from "./levelMeter";

// The recorder's sixteen band levels, varied per event as speech varies them.
const events = Array.from({ length: 64 }, (_, i) =>
  Array.from({ length: 16 }, (_, band) => Math.abs(Math.sin(i * 0.7 + band * 0.3))),
);

function meterOf(count: number) {
  const meter = new LevelMeter();
  meter.setBarCount(count);
  return meter;
}

describe("OverlayPage", () => {
  for (const count of [SMALL_BARS, DETAILED_BARS]) {
    const meter = meterOf(count);
    let next = 0;
    bench(`writeLevels: 16 levels into ${count} bars`, () => {
      meter.writeLevels(events[next]);
      next = (next + 1) % events.length;
    });
  }
});
