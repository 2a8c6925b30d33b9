import { bench, describe } from "vitest";
import { SUITES, metricLabels, sortRows, suiteRows, type SortColumn } from "./leaderboard";

// The largest leaderboard, sorted by each of its columns in turn.
const largest = SUITES.map((s) => suiteRows(s).ranked).reduce((a, b) => (b.length > a.length ? b : a));
const columns: SortColumn[] = ["rank", "model", "status", ...metricLabels(largest).map((metric) => ({ metric }))];

describe("Testing page", () => {
  bench(`sorting the largest leaderboard (${largest.length} rows) by each column`, () => {
    for (const column of columns) sortRows(largest, { column, ascending: false });
  });
});
