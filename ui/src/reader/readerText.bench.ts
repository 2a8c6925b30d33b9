import { bench, describe } from "vitest";
import { cleanSectionText, sectionUnits } from "./readerText";

// A megabyte of prose: sentences of varied length in paragraphs of about 2,000 characters.
const sentence = (i: number) => `${"Lorem ipsum dolor sit amet ".repeat(1 + (i % 6))}number ${i}.`;
const paragraph = (p: number) => Array.from({ length: 14 }, (_, i) => sentence(p * 14 + i)).join(" ");
let megabyte = "";
for (let p = 0; megabyte.length < 1_000_000; p++) megabyte += `${paragraph(p)}\n\n`;

// 300 extracted sections with hyphenated line ends and page-number noise.
const sections = Array.from({ length: 300 }, (_, s) =>
  Array.from({ length: 40 }, (_, line) =>
    line % 13 === 12 ? `- ${s} -` : `Line ${line} of a page that wraps with a hyphen-`,
  ).join("\n"),
);

describe("reader text", () => {
  bench("cut a 1 MB text into playback units", () => {
    sectionUnits(megabyte, 0);
  });
  bench("clean 300 sections", () => {
    for (const text of sections) cleanSectionText(text);
  });
});
