import { bench, describe } from "vitest";
import type { StoredCorrection } from "../bindings/types";
import { groupCorrections } from "./dictionaryRules";

// 5,000 corrections over 1,250 written forms in mixed case, a few with disabled apps.
const corrections = Array.from({ length: 5_000 }, (_, i) => ({
  id: i,
  original: `spoken ${i}`,
  corrected: `${i % 2 ? "Term" : "term"} ${i % 1_250}`,
  frequency: i % 5,
  confidence: 0.8,
  exact_only: false,
  source_app: null,
  source_kind: "observed_edit",
  disabled_bundle_ids: i % 7 === 0 ? ["com.example.notes", "COM.EXAMPLE.NOTES"] : [],
  first_seen: i,
  last_seen: (i * 7919) % 5_000,
  is_active: true,
  user_approved: i % 3 === 0,
})) as unknown as StoredCorrection[];

describe("dictionary groups", () => {
  bench("group 5,000 corrections", () => {
    groupCorrections(corrections, "dictionary");
    groupCorrections(corrections, "corrections");
  });
});
