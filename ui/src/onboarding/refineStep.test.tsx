import { fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { RefineStep } from "./RefineStep";
import { resetRefineEngineStore } from "./refineEngineStore";

const INSTALL_REFUSED =
  "Failed to run install script: Wim Dax runs only installers it can verify, and it has none for Ollama: install Ollama from your distribution's packages or from Ollama's own site, and Wim Dax uses it once it answers on this computer.";

describe("RefineStep", () => {
  beforeEach(() => {
    resetRefineEngineStore();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    [
      "an installation this build refuses",
      { install_ollama: refused(INSTALL_REFUSED) },
      "Could not install the local refine engine.",
      INSTALL_REFUSED,
    ],
    [
      "a server that will not start",
      {
        install_ollama: ok(),
        start_ollama_serve: refused("Failed to start Ollama service (ollama): No such file or directory"),
      },
      "The refine engine was installed but could not be started.",
      "Failed to start Ollama service (ollama): No such file or directory",
    ],
    [
      "a pull the server refuses",
      {
        install_ollama: ok(),
        start_ollama_serve: ok(),
        pull_ollama_model: refused("Failed to pull model: connection refused"),
      },
      "Could not download the refine model.",
      "Failed to pull model: connection refused",
    ],
  ])("%s shows the step's message and the command's own sentence", async (_, answers, message, reason) => {
    const onContinue = vi.fn();
    const { core } = await mountWith({}, <RefineStep onContinue={onContinue} onBack={vi.fn()} onReady={onContinue} />, {
      check_ollama_status: ok({ installed: false, running: false, models: [] }),
      get_recommended_ollama_models: ok([]),
      ...answers,
    });
    // Once the installation goes through, the engine reports itself installed.
    if (answers.install_ollama.status === "ok")
      core.table.check_ollama_status = ok({ installed: true, running: false, models: [] });
    fireEvent.click(screen.getByRole("button", { name: "Install local refine" }));

    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe(message);
    const described = document.getElementById(alert.getAttribute("aria-describedby") ?? "");
    expect(described?.textContent).toBe(reason);
    expect(onContinue).not.toHaveBeenCalled();
    expect(core.calls.map((c) => c.cmd)).not.toContain("change_post_process_enabled_setting");
  });

  // The primary button is the way forward: the installation until this build refused it.
  it.each([
    ["before any installation", "Install local refine", false],
    ["once this build refused the installation", "Skip for now", true],
  ])("%s the primary button is %s", async (_, primary, attempt) => {
    await mountWith({}, <RefineStep onContinue={vi.fn()} onBack={vi.fn()} onReady={vi.fn()} />, {
      check_ollama_status: ok({ installed: false, running: false, models: [] }),
      get_recommended_ollama_models: ok([]),
      install_ollama: refused(INSTALL_REFUSED),
    });
    if (attempt) {
      fireEvent.click(screen.getByRole("button", { name: "Install local refine" }));
      await screen.findByRole("alert");
    }
    const primaries = [...document.querySelectorAll(".action-button--primary")].map((button) => button.textContent);
    expect(primaries).toEqual([primary]);
    expect(screen.getByRole("button", { name: "Install local refine" })).toBeTruthy();
  });
});
