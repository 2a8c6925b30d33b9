import { bench, describe } from "vitest";
import { tokenize } from "./transcriptText";

// A long dictation of 10,000 words with punctuation, apostrophes and digits.
const WORDS = ["we", "don’t", "ship", "on", "Friday,", "item", "42", "is", "late.", "Привет"];
const transcript = Array.from({ length: 10_000 }, (_, i) => WORDS[i % WORDS.length]).join(" ");

describe("transcript tokens", () => {
  bench("tokenise a 10,000-word transcript", () => {
    tokenize(transcript);
  });
});
