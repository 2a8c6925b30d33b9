// Mounts a settings section against the fake core with a freshly loaded settings store.
import type { ReactNode } from "react";
import { act, cleanup, render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { Toaster } from "sonner";
import type { i18n as I18n } from "i18next";
import type { AppSettings } from "../bindings/types";
import { createTranslator } from "../i18n/i18n";
import { settingsStore } from "../stores/useSettings";
import { FakeCore, installWebkitBridge, removeBridge, type Answer, type AnswerTable } from "../testing/fakeBridge";

export const ok = (data: unknown = null): Answer => ({ status: "ok", data });
export const refused = (error: string): Answer => ({ status: "error", error });

/** A command whose answer the test releases later. */
export function deferred() {
  let release!: (answer: Answer) => void;
  const answer = new Promise<Answer>((resolve) => (release = resolve));
  return { row: () => answer as unknown as Answer, release };
}

export const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

export interface Mounted {
  core: FakeCore;
  i18n: I18n;
  view: ReturnType<typeof render>;
  calls: (cmd: string) => Record<string, unknown>[];
}

export async function mountWith(
  settings: Partial<AppSettings>,
  ui: ReactNode,
  table: AnswerTable = {},
  defaults: Partial<AppSettings> = {},
  i18n: I18n = createTranslator(),
): Promise<Mounted> {
  const core = new FakeCore({ get_app_settings: ok(settings), get_default_settings: ok(defaults), ...table });
  installWebkitBridge(core);
  const store = settingsStore();
  await Promise.all([store.refreshSettings(), store.loadDefaultSettings()]);
  core.calls = [];
  const view = render(
    <I18nextProvider i18n={i18n}>
      {ui}
      <Toaster />
    </I18nextProvider>,
  );
  await flush();
  return { core, i18n, view, calls: (cmd) => core.calls.filter((c) => c.cmd === cmd).map((c) => c.args) };
}

export function unmountAll() {
  cleanup();
  removeBridge();
}
