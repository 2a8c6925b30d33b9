import { bench, describe } from "vitest";
import type { WriteRule } from "../bindings/types";
import { emptyOverrides, groupRules, urlMatchesPattern } from "./writeRules";

// 500 rules over 40 override sets, with apps and patterns, as a heavy user could keep.
const LEVELS = ["raw", "light", "medium", "high"] as const;
const rules: WriteRule[] = Array.from({ length: 500 }, (_, i) => ({
  id: `rule-${i}`,
  name: `Mode ${i}`,
  enabled: i % 7 !== 0,
  priority: 0,
  matchers: { bundle_ids: i % 3 === 0 ? [] : [`app.${i}`], url_patterns: i % 4 === 0 ? [`*.site${i}.com/docs/*`] : [] },
  overrides: {
    ...emptyOverrides(),
    cleanup_level: LEVELS[i % 4],
    tone_id: i % 10 === 0 ? null : `tone-${i % 10}`,
    auto_submit: i % 2 === 0,
  },
}));

const PATTERNS = ["*.example.com", "github.com/*/pull/*", "docs?.site.org", "mail.google.com", "*.slack.com/client/*"];
const urls = Array.from({ length: 10_000 }, (_, i) =>
  i % 3 === 0
    ? `https://user@team${i}.example.com/path/${i}?q=1#x`
    : i % 3 === 1
      ? `github.com/org${i}/pull/${i}`
      : `http://docs${i % 10}.site.org/`,
);

describe("Dictation Modes", () => {
  bench("grouping 500 rules", () => {
    groupRules(rules);
  });
  bench("the URL matcher over 10,000 URLs", () => {
    for (let i = 0; i < urls.length; i++) urlMatchesPattern(urls[i], PATTERNS[i % PATTERNS.length]);
  });
});
