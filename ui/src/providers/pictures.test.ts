import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

const FOLDER = join(__dirname, "../assets/pictures");

// The width and height of a lossy ("VP8 ") or lossless ("VP8L") WebP image.
function webpSize(bytes: Buffer): [number, number] {
  const chunk = bytes.toString("latin1", 12, 16);
  if (chunk === "VP8 ") return [bytes.readUInt16LE(26) & 0x3fff, bytes.readUInt16LE(28) & 0x3fff];
  if (chunk === "VP8L") {
    const bits = bytes.readUInt32LE(21);
    return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
  }
  throw new Error(`Unexpected WebP chunk ${chunk}`);
}

describe("ProviderIcons", () => {
  describe("pictures", () => {
    it("has exactly the five onboarding and permission pictures", () => {
      expect(readdirSync(FOLDER).sort()).toEqual([
        "accessibility.webp", "input-monitoring.webp", "microphone.webp", "onboarding-background.webp", "screen-context.webp",
      ]);
    });

    it.each([
      ["onboarding-background.webp", [1440, 900]],
      ["accessibility.webp", [640, 400]],
      ["input-monitoring.webp", [640, 400]],
      ["microphone.webp", [640, 400]],
      ["screen-context.webp", [640, 400]],
    ])("%s is a WebP image of %j pixels", (name, size) => {
      const bytes = readFileSync(join(FOLDER, name));
      expect(bytes.toString("latin1", 0, 4)).toBe("RIFF");
      expect(bytes.toString("latin1", 8, 12)).toBe("WEBP");
      expect(bytes.readUInt32LE(4) + 8).toBe(bytes.length);
      expect(webpSize(bytes)).toEqual(size);
    });
  });
});
