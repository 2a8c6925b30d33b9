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

  describe("with Wim Dax Local", () => {
    const row = (fields: Record<string, unknown>) => ({
      id: "hf:qwen-3.5-0.8b",
      title: "Qwen3.5 0.8B",
      description: "",
      source_kind: "hugging_face",
      source_label: "Hugging Face",
      runtime_provider_id: "wim_dax_local",
      runtime_model_id: "qwen3.5-0.8b-q4km",
      runtime_label: "Wim Dax Local",
      installed: false,
      active: false,
      runnable: false,
      downloadable: true,
      requires_api_key: false,
      source_repo_id: "unsloth/Qwen3.5-0.8B-GGUF",
      source_file_name: "Qwen3.5-0.8B-Q4_K_M.gguf",
      source_url: null,
      note: null,
      ...fields,
    });
    const catalogue = (runtimeFound: boolean, models: unknown[]) =>
      ok({
        providers: [
          {
            id: "wim_dax_local",
            label: "Wim Dax Local",
            available: false,
            local_only: true,
            installed: runtimeFound,
            running: false,
            detail: "",
          },
        ],
        models,
      });
    const mount = (answers: Record<string, unknown>, ollamaInstalled = false) => {
      const onContinue = vi.fn();
      const mounted = mountWith({}, <RefineStep onContinue={onContinue} onBack={vi.fn()} onReady={onContinue} />, {
        check_ollama_status: ok({ installed: ollamaInstalled, running: false, models: [] }),
        get_recommended_ollama_models: ok([]),
        change_post_process_enabled_setting: ok(),
        ...answers,
      } as never);
      return { onContinue, mounted };
    };
    const buttons = () => [...document.querySelectorAll("button")].map((button) => button.textContent);

    // Ollama stays offered where it can run, or where Wim Dax Local cannot.
    it.each([
      ["a runtime and a model to download", true, [row({})], false, ["Back", "Skip for now", "Set up Wim Dax Local"]],
      [
        "a runtime and Ollama installed",
        true,
        [row({})],
        true,
        ["Back", "Skip for now", "Install local refine", "Set up Wim Dax Local"],
      ],
      ["no runtime", false, [row({})], false, ["Back", "Skip for now", "Install local refine"]],
      ["a runtime and no model", true, [], false, ["Back", "Skip for now", "Install local refine"]],
    ])("%s offers its choices", async (_, runtime, models, ollama, offered) => {
      const { mounted } = mount({ get_refine_model_catalog: catalogue(runtime, models) }, ollama);
      await mounted;
      await vi.waitFor(() => expect(buttons()).toEqual(offered));
    });

    it.each([
      ["a model to download", row({}), "unsloth/Qwen3.5-0.8B-GGUF", "Qwen3.5-0.8B-Q4_K_M.gguf"],
      [
        "a model already here",
        row({
          id: "wim-dax-local:mine",
          runtime_model_id: "gguf:mine.gguf",
          installed: true,
          source_repo_id: null,
          source_file_name: null,
        }),
        null,
        null,
      ],
    ])("with %s it is set up, turned on and the step continues", async (_, model, repo, file) => {
      const { onContinue, mounted } = mount({
        get_refine_model_catalog: catalogue(true, [model]),
        install_refine_model: ok(),
      });
      const { core } = await mounted;
      fireEvent.click(await screen.findByRole("button", { name: "Set up Wim Dax Local" }));
      await vi.waitFor(() => expect(onContinue).toHaveBeenCalledTimes(1));
      expect(core.calls.find((c) => c.cmd === "install_refine_model")?.args).toEqual({
        providerId: "wim_dax_local",
        modelId: model.runtime_model_id,
        sourceRepoId: repo,
        sourceFileName: file,
      });
      expect(core.calls.find((c) => c.cmd === "change_post_process_enabled_setting")?.args).toEqual({ enabled: true });
      expect(core.calls.map((c) => c.cmd)).not.toContain("install_ollama");
    });

    it("a refused download shows the step's message and the command's own sentence", async () => {
      const reason = "Failed to download: HTTP 403";
      const { onContinue, mounted } = mount({
        get_refine_model_catalog: catalogue(true, [row({})]),
        install_refine_model: refused(reason),
      });
      const { core } = await mounted;
      fireEvent.click(await screen.findByRole("button", { name: "Set up Wim Dax Local" }));
      const alert = await screen.findByRole("alert");
      expect(alert.textContent).toBe("Could not set up Wim Dax Local.");
      expect(document.getElementById("refine-error-reason")?.textContent).toBe(reason);
      expect(onContinue).not.toHaveBeenCalled();
      expect(core.calls.map((c) => c.cmd)).not.toContain("change_post_process_enabled_setting");
    });
  });
});
