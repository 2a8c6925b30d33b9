// A fresh fake core behind the bridge for every test of a page's describe block.
import { cleanup } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge, type AnswerTable } from "./fakeBridge";

export interface PageCore {
  readonly core: FakeCore;
  calls: (cmd: string) => Record<string, unknown>[];
}

/** Call inside `describe`; `table` gives each test's first answers. */
export function pageCoreForEachTest(table: () => AnswerTable): PageCore {
  let core = new FakeCore();
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore(table());
    installWebkitBridge(core);
    localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });
  return {
    get core() {
      return core;
    },
    calls: (cmd) => core.calls.filter((call) => call.cmd === cmd).map((call) => call.args),
  };
}
