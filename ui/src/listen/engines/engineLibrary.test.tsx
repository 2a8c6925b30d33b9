import { act, fireEvent, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { ok } from "../../settings/settingsTestKit";
import { emitShellEvent, type AnswerTable } from "../../testing/fakeBridge";
import {
  listenPageHooks,
  model,
  mountListen,
  overview,
  preset,
  settle,
  WorkspaceProbe,
  type ListenSetup,
} from "../listenTestKit";
import type { WorkspaceModel } from "../speechWorkspace";
import { EngineLibrary } from "./EngineLibrary";
import { offeredOr, SectionModelsDialog, useModelDownloads, type ModelsDialogTexts } from "../SectionModelsDialog";
import type { SpeechWorkspace } from "../speechWorkspace";
import {
  ACKNOWLEDGEMENT_PREFIX,
  acknowledgementRecord,
  downloadPercent,
  downloadStateSummary,
  hasValidAcknowledgement,
  TERMS_GATES,
} from "./modelAccess";

const xtts = model("local_sidecar_api", "xtts-v2", {
  label: "XTTS v2",
  installed: false,
  downloadable: true,
  source_url: "https://huggingface.co/coqui/XTTS-v2",
});

const open = (setup: ListenSetup = {}, table: AnswerTable = {}) =>
  mountListen(<EngineLibrary />, {
    models: [model("system_builtin", "system-default", { label: "System voices" }), xtts],
    presets: [preset("a")],
    ...setup,
    table: {
      get_hugging_face_token_status: ok({ configured: false, source: null }),
      download_tts_hf_model: ok(),
      set_hugging_face_token: ok({ configured: true, source: "wim_dax" }),
      ...table,
    },
  });

describe("EngineLibrary", () => {
  listenPageHooks();

  it.each([
    ["a complete payload", { progress: { stage: "complete" }, localError: null, busy: false }, null],
    [
      "an error naming cancel",
      { progress: { stage: "failed", error: "Download was cancelled" }, localError: null, busy: false },
      ["cancelled", "Download cancelled", "Resume"],
    ],
    [
      "a failed payload and a local error",
      { progress: { stage: "failed", error: "HTTP 403" }, localError: "Local", busy: false },
      ["failed", "Download failed", "Try again", "HTTP 403"],
    ],
    ["a local busy flag", { progress: null, localError: null, busy: true }, ["downloading", "Active", null]],
    ["nothing", { progress: null, localError: null, busy: false }, null],
  ] as const)("summarises %s", (_, input, expected) => {
    const summary = downloadStateSummary({ ...input, activeLabel: "Active" });
    if (expected === null) return expect(summary).toBeNull();
    expect([
      summary!.state,
      summary!.title,
      summary!.retryLabel,
      ...(expected.length > 3 ? [summary!.error] : []),
    ]).toEqual(expected);
  });

  it.each([
    [{ downloaded_bytes: 50, total_bytes: 200, file_index: 9, file_count: 10 }, 25],
    [{ file_index: 1, file_count: 4 }, 25],
    [{ stage: "downloading" }, null],
  ])("counts %j as %s %%", (payload, percent) => {
    expect(downloadPercent(payload)).toBe(percent);
  });

  it.each([
    ["kept", "maker", ["maker", "other"], "maker"],
    ["gone", "maker", ["other"], "all"],
  ])("a provider filter that is %s", (_, value, offered, expected) => {
    expect(offeredOr(value, offered)).toBe(expected);
  });

  it("shows progress from the event and drops the block when the download completes", async () => {
    await open();
    act(() =>
      emitShellEvent("tts-hf-download-progress", {
        repo_id: "coqui/XTTS-v2",
        stage: "downloading",
        downloaded_bytes: 30,
        total_bytes: 120,
      }),
    );
    const card = () => document.querySelector('[data-model="xtts-v2"]')!;
    expect(card().textContent).toContain("25%");
    act(() =>
      emitShellEvent("tts-hf-download-progress", {
        repo_id: "coqui/XTTS-v2",
        stage: "failed",
        error: "Download cancelled by user",
      }),
    );
    expect(within(card() as HTMLElement).getByRole("button", { name: "Resume" })).toBeTruthy();
    act(() => emitShellEvent("tts-hf-download-progress", { repo_id: "coqui/XTTS-v2", stage: "complete" }));
    expect(card().querySelector(".download-state")).toBeNull();
  });

  // A voice pack fetched from its card: the banner says the download started and goes when it
  // ends; once in place the pack is the voice in use, and an installed pack offers "Use".
  describe("a pack's download", () => {
    const amy = (installed: boolean) =>
      model("sherpa_pack", "piper-en-amy", { label: "Amy", installed, downloadable: true, runnable: installed });
    const system = model("system_builtin", "system-default", { label: "System voices" });
    const mountPack = () =>
      open({ models: [system, amy(false)] }, { download_tts_pack: ok(), set_tts_platform_selection: ok() });
    const status = () => screen.queryByRole("status")?.textContent ?? null;

    it("is used once it completes, and its banner goes", async () => {
      const { core, calls } = await mountPack();
      fireEvent.click(screen.getByRole("button", { name: "Download Amy" }));
      await settle();
      expect(calls("download_tts_pack")).toEqual([{ packId: "piper-en-amy" }]);
      expect(status()).toContain("Amy download started");
      expect(calls("set_tts_platform_selection")).toEqual([]);
      core.table.get_model_platform_overview_json = overview([system, amy(true)]);
      act(() => emitShellEvent("tts-hf-download-progress", { repo_id: "piper-en-amy", stage: "complete" }));
      await settle();
      expect(calls("set_tts_platform_selection")).toEqual([{ providerId: "sherpa_pack", modelId: "piper-en-amy" }]);
      expect(status()).toBeNull();
    });

    it("that fails puts the failure in place of the banner and uses nothing", async () => {
      const { calls } = await mountPack();
      fireEvent.click(screen.getByRole("button", { name: "Download Amy" }));
      await settle();
      act(() =>
        emitShellEvent("tts-hf-download-progress", {
          repo_id: "piper-en-amy",
          stage: "failed",
          error: "The pack's archive could not be read.",
        }),
      );
      await settle();
      expect(status()).toBe("The pack's archive could not be read.");
      expect(calls("set_tts_platform_selection")).toEqual([]);
    });

    it("offers Use once installed and not in use", async () => {
      const { calls } = await open(
        { models: [system, amy(true)], presets: [preset("a")] },
        { set_tts_platform_selection: ok() },
      );
      const card = document.querySelector('[data-model="piper-en-amy"]') as HTMLElement;
      fireEvent.click(within(card).getByRole("button", { name: "Use Amy" }));
      await settle();
      expect(calls("set_tts_platform_selection")).toEqual([{ providerId: "sherpa_pack", modelId: "piper-en-amy" }]);
      const systemCard = document.querySelector('[data-model="system-default"]') as HTMLElement;
      expect(within(systemCard).queryByRole("button", { name: /^Use/ })).toBeNull();
    });
  });

  // As the speech-model rows do, a voice that cannot be had says why before any click.
  it("says before the click why a voice cannot be had, and offers no download for one the core rules out", async () => {
    const reason = "The Sherpa-ONNX runtime is not installed, and this system has no wheel for it.";
    const blocked = model("sherpa_pack", "piper-de", {
      label: "Thorsten",
      installed: false,
      downloadable: false,
      runnable: false,
      readiness_status: "unavailable",
      readiness_issues: [reason],
    });
    await open({ models: [model("system_builtin", "system-default", { label: "System voices" }), xtts, blocked] });
    const note = (id: string) => document.querySelector(`[data-model="${id}"] [role=note]`)?.textContent ?? null;
    expect(note("piper-de")).toBe(reason);
    expect(screen.queryByRole("button", { name: "Download Thorsten" })).toBeNull();
    expect(note("xtts-v2")).toBe(
      "Its publisher lets only Hugging Face accounts that accepted its terms download XTTS v2: the download asks for a token with that access.",
    );
    expect(screen.getByRole("button", { name: "Download XTTS v2" })).toBeTruthy();
    expect(note("system-default")).toBeNull();
  });

  it("never offers removal for external storage or the system voices", async () => {
    await open({
      models: [
        model("system_builtin", "system-default", { label: "System voices" }),
        model("sherpa_pack", "outside", { label: "Outside", storage_location: "external" }),
        model("sherpa_pack", "inside", { label: "Inside" }),
      ],
      presets: [preset("a", { provider_id: "sherpa_pack", model_id: "inside" })],
    });
    expect(screen.queryByRole("button", { name: "Remove System voices" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove Outside" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove Inside" })).toBeNull();
  });

  const vits = model("sherpa_pack", "vits", {
    label: "Vits",
    description: "A clear reading voice.",
    runtime: { label: "Sherpa runtime" },
    supported_languages: ["de"],
    capabilities: { supports_instruction_prompt: true },
  });
  const banner = () => screen.queryByRole("region", { name: "Current voice model" });

  it.each([
    [
      "the active preset's model",
      { presets: [preset("a", { provider_id: "sherpa_pack", model_id: "vits" })] },
      true,
      ["Vits", "sherpa_pack provider", "A clear reading voice.", "Sherpa runtime"],
    ],
    ["no active model", { presets: [] }, true, ["Choose a voice source and model for this profile."]],
    [
      "the banner turned off",
      { presets: [preset("a", { provider_id: "sherpa_pack", model_id: "vits" })] },
      false,
      null,
    ],
  ] as [string, ListenSetup, boolean, string[] | null][])(
    "the current-model banner with %s",
    async (_, setup, shown, texts) => {
      await mountListen(<EngineLibrary showActiveModelBanner={shown} />, {
        models: [model("system_builtin", "system-default", { label: "System voices" }), vits],
        ...setup,
      });
      if (texts === null) return expect(banner()).toBeNull();
      for (const text of texts) expect(banner()!.textContent).toContain(text);
    },
  );

  // The model hub keeps the filters and places the toolbar in its header.
  function HubHost({ changes }: { changes: string[] }) {
    const [provider, setProvider] = useState("all");
    const [language, setLanguage] = useState("all");
    const [sort, setSort] = useState("best_match");
    const record = (set: (value: string) => void, name: string) => (value: string) => {
      changes.push(`${name}=${value}`);
      set(value);
    };
    return (
      <>
        <div id="hub-header" />
        <EngineLibrary
          showActiveModelBanner={false}
          shortFilterLabels
          toolbarTargetId="hub-header"
          externalFilters={{
            provider,
            language,
            sort,
            setProvider: record(setProvider, "provider"),
            setLanguage: record(setLanguage, "language"),
            setSort: record(setSort, "sort"),
          }}
        />
      </>
    );
  }
  const cards = () => [...document.querySelectorAll("[data-model]")].map((card) => card.getAttribute("data-model"));

  it("takes its filters from the model hub and sets them there, with the toolbar in the hub's header", async () => {
    const changes: string[] = [];
    await mountListen(<HubHost changes={changes} />, {
      models: [model("system_builtin", "system-default", { label: "System voices" }), vits, xtts],
    });
    const header = within(document.getElementById("hub-header")!);
    const providerSelect = header.getByRole("combobox", {
      name: "Filter models by provider: Provider",
    }) as HTMLSelectElement;
    expect(providerSelect.options[0].text).toBe("Provider");
    fireEvent.change(providerSelect, { target: { value: "sherpa_pack" } });
    expect(cards()).toEqual(["vits"]);
    fireEvent.change(providerSelect, { target: { value: "all" } });
    const languageSelect = header.getByRole("combobox", {
      name: "Filter models by language: Language",
    }) as HTMLSelectElement;
    expect([...languageSelect.options].map((o) => o.text)).toContain("German");
    fireEvent.change(languageSelect, { target: { value: "de" } });
    expect(cards()).toEqual(["vits"]);
    expect(screen.getByText("No available speech models match the current filters.")).toBeTruthy();
    expect(changes).toEqual(["provider=sherpa_pack", "provider=all", "language=de"]);
  });

  it("names the unfiltered entries in full when it keeps the filters itself", async () => {
    await mountListen(<EngineLibrary />, { models: [model("system_builtin", "system-default"), vits] });
    expect(
      (screen.getByRole("combobox", { name: "Filter models by provider: All providers" }) as HTMLSelectElement).value,
    ).toBe("all");
    expect(screen.getByRole("combobox", { name: "Filter models by language: All Languages" })).toBeTruthy();
  });

  it("removes a model after the inline confirmation", async () => {
    const { calls } = await open(
      { models: [model("system_builtin", "system-default"), model("sherpa_pack", "vits", { label: "Vits" })] },
      { remove_tts_pack: ok() },
    );
    fireEvent.click(screen.getByRole("button", { name: "Remove Vits" }));
    expect(screen.getByText("Remove Vits? Downloaded voice files will be deleted from this computer.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await settle();
    expect(calls("remove_tts_pack")).toEqual([{ packId: "vits" }]);
  });
});

describe("ModelAccessDialogs", () => {
  listenPageHooks();

  it("takes an acknowledgement only while the terms page it names is the current one", () => {
    const gate = TERMS_GATES["xtts-v2"];
    const record = acknowledgementRecord(
      "tts.local_sidecar_api.xtts-v2",
      "XTTS v2",
      gate,
      true,
      new Date("2026-01-02T03:04:05Z"),
    );
    expect(record).toEqual({
      schemaVersion: 2,
      acknowledgementId: "tts.local_sidecar_api.xtts-v2",
      gateKind: "non_commercial",
      modelName: "XTTS v2",
      licenseLabel: "Coqui Public Model License",
      termsUrl: "https://huggingface.co/coqui/XTTS-v2/blob/main/LICENSE.txt",
      publisherName: null,
      requiresVoiceConsent: true,
      usageAcknowledged: true,
      voiceConsentAcknowledged: true,
      acknowledgedAt: "2026-01-02T03:04:05.000Z",
    });
    localStorage.setItem(ACKNOWLEDGEMENT_PREFIX + record.acknowledgementId, JSON.stringify(record));
    expect(hasValidAcknowledgement(record.acknowledgementId, gate)).toBe(true);
    expect(hasValidAcknowledgement(record.acknowledgementId, { ...gate, termsUrl: `${gate.termsUrl}?v=2` })).toBe(
      false,
    );
    localStorage.setItem(
      ACKNOWLEDGEMENT_PREFIX + record.acknowledgementId,
      JSON.stringify({ ...record, voiceConsentAcknowledged: false }),
    );
    expect(hasValidAcknowledgement(record.acknowledgementId, gate)).toBe(false);
  });

  it("asks for access, then the terms, and downloads only after Continue", async () => {
    const { calls } = await open();
    fireEvent.click(screen.getByRole("button", { name: "XTTS v2" }));
    await settle();
    const access = screen.getByRole("dialog", { name: "Hugging Face access required" });
    // The dialog sits over the page's own backdrop, not inside a second panel.
    expect(access.parentElement!.className).toBe("listen-dialog__backdrop");
    fireEvent.click(within(access).getByRole("button", { name: "Download with saved token" }));
    expect(calls("download_tts_hf_model")).toEqual([]);
    const field = within(access).getByLabelText("Hugging Face token") as HTMLInputElement;
    expect(field.type).toBe("password");
    fireEvent.change(field, { target: { value: "hf_secret" } });
    fireEvent.click(within(access).getByRole("button", { name: "Save token and download" }));
    await settle();
    expect(calls("set_hugging_face_token")).toEqual([{ token: "hf_secret" }]);
    const terms = screen.getByRole("dialog", { name: "License acknowledgement required" });
    expect(calls("download_tts_hf_model")).toEqual([]);
    const continueButton = within(terms).getByRole("button", { name: "Continue" }) as HTMLButtonElement;
    const [usage, consent] = within(terms).getAllByRole("checkbox");
    fireEvent.click(usage);
    expect(continueButton.disabled).toBe(true);
    fireEvent.click(consent);
    fireEvent.click(continueButton);
    await settle();
    expect(calls("download_tts_hf_model")).toEqual([{ repoId: "coqui/XTTS-v2" }]);
    expect(hasValidAcknowledgement("tts.local_sidecar_api.xtts-v2", TERMS_GATES["xtts-v2"])).toBe(true);
    expect(JSON.stringify(localStorage)).not.toContain("hf_secret");
  });
});

describe("EngineLibrary picker card", () => {
  listenPageHooks();

  const vits = model("sherpa_pack", "vits", {
    label: "Vits",
    runtime: { label: "Sherpa runtime" },
    capabilities: { supports_voice_cloning: true, supports_instruction_prompt: true },
  });
  const texts: ModelsDialogTexts = {
    label: "Models",
    search: "Search",
    requiredDetail: "Download first.",
    acquire: (label) => `Get ${label}`,
    noMatch: "None match.",
    noModels: "None.",
  };

  function Picker({ workspace, own }: { workspace: SpeechWorkspace; own: Partial<ModelsDialogTexts> }) {
    const models: WorkspaceModel[] = workspace.visibleModels.filter((m) => m.id === "vits");
    const downloads = useModelDownloads(workspace, models);
    return (
      <SectionModelsDialog
        workspace={workspace}
        models={models}
        chosen={models[0] ?? null}
        downloads={downloads}
        texts={{ ...texts, ...own }}
        search=""
        onSearch={() => {}}
        disabled={false}
        onChoose={() => {}}
        onClose={() => {}}
        recommended={() => true}
      />
    );
  }

  it.each([
    [
      "no badge of its own",
      {},
      "Draft",
      "Selected for the Create Speech draft only. The active app voice is unchanged.",
    ],
    [
      "its own badge",
      { selectedLabel: "Selected", selectedDetail: "For this clone only." },
      "Selected",
      "For this clone only.",
    ],
  ])("the chosen model of a section with %s", async (_, own, label, detail) => {
    await mountListen(
      <WorkspaceProbe onWorkspace={() => {}}>
        {(workspace) => <Picker workspace={workspace} own={own} />}
      </WorkspaceProbe>,
      { models: [model("system_builtin", "system-default"), vits] },
    );
    const card = screen.getByRole("dialog", { name: "Models" }).querySelector(".catalog-card")!;
    const badge = within(card as HTMLElement).getByText(label);
    expect(badge.getAttribute("title")).toBe(detail);
    expect(card.textContent).toContain("sherpa_pack provider · ");
    expect(card.textContent).toContain("Cloning");
    expect(card.textContent).not.toContain("Instructions");
    expect(card.textContent).toContain("Sherpa runtime");
  });
});
