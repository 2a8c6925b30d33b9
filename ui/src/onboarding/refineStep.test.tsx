import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createTranslator } from "../i18n/i18n";
import { FakeCore, installWebkitBridge, removeBridge, type Answer } from "../testing/fakeBridge";
import { RefineStep } from "./RefineStep";
import { resetRefineEngineStore } from "./refineEngineStore";

const ok = (data: unknown = null): Answer => ({ status: "ok", data });
const refused = (error: string): Answer => ({ status: "error", error });

const INSTALL_REFUSED = "Failed to run install script: no verified Ollama installer digest is configured for this build";

describe("RefineStep", () => {
  let core: FakeCore;
  beforeAll(() => void createTranslator());
  beforeEach(() => {
    core = new FakeCore({ get_app_settings: ok({ onboarding_completed: false, bindings: {} }), get_recommended_ollama_models: ok([]) });
    installWebkitBridge(core);
    resetRefineEngineStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
    removeBridge();
  });

  it.each([
    ["an installation this build refuses", { install_ollama: refused(INSTALL_REFUSED) }, "Could not install the local refine engine.", INSTALL_REFUSED],
    ["a server that will not start", { install_ollama: ok(), start_ollama_serve: refused("Failed to start Ollama service (ollama): No such file or directory") },
      "The refine engine was installed but could not be started.", "Failed to start Ollama service (ollama): No such file or directory"],
    ["a pull the server refuses", { install_ollama: ok(), start_ollama_serve: ok(), pull_ollama_model: refused("Failed to pull model: connection refused") },
      "Could not download the refine model.", "Failed to pull model: connection refused"],
  ])("%s shows the step's message and the command's own sentence", async (_, answers, message, reason) => {
    Object.assign(core.table, { check_ollama_status: ok({ installed: false, running: false, models: [] }), ...answers });
    const onContinue = vi.fn();
    render(<RefineStep onContinue={onContinue} onBack={vi.fn()} onReady={onContinue} />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    // Once the installation goes through, the engine reports itself installed.
    if (answers.install_ollama.status === "ok") core.table.check_ollama_status = ok({ installed: true, running: false, models: [] });
    fireEvent.click(screen.getByRole("button", { name: "Install local refine" }));

    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(message);
    const described = document.getElementById(alert.getAttribute("aria-describedby") ?? "");
    expect(described?.textContent).toBe(reason);
    expect(onContinue).not.toHaveBeenCalled();
    expect(core.calls.map((c) => c.cmd)).not.toContain("change_post_process_enabled_setting");
  });
});
