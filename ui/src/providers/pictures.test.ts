import { describe, expect, it } from "vitest";

// The pictures as the build inlines them: data addresses with their bytes in base64.
const inlined = import.meta.glob<string>("../assets/pictures/*.webp", {
  query: "?inline",
  import: "default",
  eager: true,
});

const files = new Map(
  Object.entries(inlined).map(([path, url]) => {
    const binary = atob(url.slice(url.indexOf(",") + 1));
    return [path.split("/").at(-1)!, new DataView(Uint8Array.from(binary, (c) => c.charCodeAt(0)).buffer)];
  }),
);

const text = (bytes: DataView, from: number, to: number) =>
  String.fromCharCode(...new Uint8Array(bytes.buffer, from, to - from));

// The width and height of a lossy ("VP8 ") or lossless ("VP8L") WebP image.
function webpSize(bytes: DataView): [number, number] {
  const chunk = text(bytes, 12, 16);
  if (chunk === "VP8 ") return [bytes.getUint16(26, true) & 0x3fff, bytes.getUint16(28, true) & 0x3fff];
  if (chunk === "VP8L") {
    const bits = bytes.getUint32(21, true);
    return [(bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1];
  }
  throw new Error(`Unexpected WebP chunk ${chunk}`);
}

describe("ProviderIcons", () => {
  describe("pictures", () => {
    it("has exactly the five onboarding and permission pictures", () => {
      expect([...files.keys()].sort()).toEqual([
        "accessibility.webp",
        "input-monitoring.webp",
        "microphone.webp",
        "onboarding-background.webp",
        "screen-context.webp",
      ]);
    });

    it.each([
      ["onboarding-background.webp", [1440, 900]],
      ["accessibility.webp", [640, 400]],
      ["input-monitoring.webp", [640, 400]],
      ["microphone.webp", [640, 400]],
      ["screen-context.webp", [640, 400]],
    ])("%s is a WebP image of %j pixels", (name, size) => {
      const bytes = files.get(name)!;
      expect(text(bytes, 0, 4)).toBe("RIFF");
      expect(text(bytes, 8, 12)).toBe("WEBP");
      expect(bytes.getUint32(4, true) + 8).toBe(bytes.byteLength);
      expect(webpSize(bytes)).toEqual(size);
    });
  });
});
