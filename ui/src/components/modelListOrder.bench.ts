import { bench, describe } from "vitest";
import { sortModelList, type ModelAccessors } from "./modelListOrder";

interface M {
  label: string;
  active: boolean;
  recommended: boolean;
  rank?: number;
  latency?: number;
  size: number;
  gated: boolean;
}

// 500 models with the mix a catalogue has: a few ranked, some gated, labels in mixed case.
const models: M[] = Array.from({ length: 500 }, (_, i) => ({
  label: `${i % 3 === 0 ? "Model" : "model"} ${(i * 7919) % 500}`,
  active: i === 250,
  recommended: i % 50 === 0,
  rank: i % 4 === 0 ? (i * 13) % 97 : undefined,
  latency: i % 5 === 0 ? (i * 31) % 900 : undefined,
  size: (i * 37) % 4000,
  gated: i % 9 === 0,
}));

const accessors: ModelAccessors<M> = {
  label: (m) => m.label,
  active: (m) => m.active,
  recommended: (m) => m.recommended,
  rank: (m) => m.rank,
  latencyMs: (m) => m.latency,
  sizeMb: (m) => m.size,
  gated: (m) => m.gated,
};

describe("PageComponents", () => {
  bench("sortModelList over 500 models (best_match)", () => {
    sortModelList(models, "available", "best_match", accessors);
  });
});
