import { act, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppSettings } from "../../bindings/types";
import { settingsStore } from "../../stores/useSettings";
import type { AnswerTable } from "../../testing/fakeBridge";
import { deferred, flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { OutputPasteSettingsSection } from "./OutputPasteSettingsSection";
import { computeReadiness, isLoopbackUrl, type Permissions } from "./readiness";
import { READINESS_REFRESH_MS } from "./useDictationReadiness";

const GRANTED: Permissions = { microphone: true, accessibility: true, inputMonitoring: true };
const MIC = [{ index: "default", name: "Default", is_default: true }];
const provider = (base_url: string) => ({
  id: "custom",
  label: "Custom",
  base_url,
  allow_base_url_edit: true,
  models_endpoint: null,
  supports_structured_output: false,
});

function gates(
  settings: Partial<AppSettings>,
  permissions: Partial<Permissions> = {},
  loadedModel: string | null = "base-en",
  platformModelAvailable: boolean | null = null,
) {
  const result = computeReadiness({
    settings: { selected_model: "base-en", ...settings },
    microphones: MIC,
    permissions: { ...GRANTED, ...permissions },
    loadedModel,
    platformModelAvailable,
  });
  return {
    overall: result.overall,
    ...Object.fromEntries(result.gates.map((g) => [g.id, `${g.state}: ${g.detail}`])),
  } as Record<string, string>;
}

describe("OutputPasteSection", () => {
  beforeEach(() => vi.spyOn(console, "error").mockImplementation(() => {}));
  afterEach(() => {
    unmountAll();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  describe("readiness gates", () => {
    const refining = {
      post_process_enabled: true,
      post_process_cleanup_level: "light" as const,
      post_process_provider_id: "custom",
      post_process_models: { custom: "m" },
    };
    it.each([
      [
        "clipboard only with accessibility denied",
        { paste_method: "none", clipboard_handling: "copy_to_clipboard" },
        { accessibility: false },
        null,
        { accessibility: /^warning/, paste_method: /^ready/, overall: /^warning/ },
      ],
      [
        "no paste without copying, accessibility denied",
        { paste_method: "none", clipboard_handling: "dont_modify" },
        { accessibility: false },
        null,
        { accessibility: /^blocked/, paste_method: /^warning: Automatic paste is off/, overall: /^blocked/ },
      ],
      [
        "refinement on at raw",
        { post_process_enabled: true, post_process_cleanup_level: "raw" },
        {},
        null,
        { post_processing: /^ready: Refine is off/, overall: /^ready/ },
      ],
      [
        "provider on 127.0.0.1 without a key",
        { ...refining, post_process_providers: [provider("http://127.0.0.1:11434/v1")] },
        {},
        null,
        { post_processing: /^ready: Refine is enabled and provider/ },
      ],
      [
        "provider on another host without key status",
        { ...refining, post_process_providers: [provider("https://api.example.com/v1")] },
        {},
        null,
        { post_processing: /^warning: Refine is enabled but/ },
      ],
      [
        "provider on another host with a key",
        {
          ...refining,
          post_process_providers: [provider("https://api.example.com/v1")],
          post_process_api_key_status: { custom: true },
        },
        {},
        null,
        { post_processing: /^ready/ },
      ],
      [
        "base-en selected and nothing loaded",
        {},
        {},
        "none",
        { stt_model: /^warning: base-en will load before the next transcript\.$/ },
      ],
      ["no model selected", { selected_model: "" }, {}, null, { stt_model: /^blocked/ }],
      [
        "permissions not yet known",
        {},
        { microphone: null, accessibility: null, inputMonitoring: null },
        null,
        { overall: /^ready/ },
      ],
      ["microphone denied", {}, { microphone: false }, null, { microphone: /^blocked: Grant microphone/ }],
      ["direct typing", { paste_method: "direct" }, {}, null, { paste_method: /^ready: Assistive text will be typed/ }],
    ] as [string, Partial<AppSettings>, Partial<Permissions>, string | null, Record<string, RegExp>][])(
      "%s",
      (_, settings, permissions, loaded, expected) => {
        const shown = gates(settings, permissions, loaded === "none" ? null : "base-en");
        for (const [id, pattern] of Object.entries(expected)) expect(shown[id]).toMatch(pattern);
      },
    );

    // The model list's name, not the stored id; the id only until the list is known.
    it.each([
      ["loaded", "base-en", "Whisper Base", "ready: Whisper Base is loaded."],
      ["still to load", null, "Whisper Base", "warning: Whisper Base will load before the next transcript."],
      ["loaded before the list is known", "base-en", null, "ready: base-en is loaded."],
    ])("the speech model gate names the model %s", (_, loadedModel, modelName, shown) => {
      const result = computeReadiness({
        settings: { selected_model: "base-en" },
        microphones: MIC,
        permissions: GRANTED,
        loadedModel,
        modelName,
      });
      const gate = result.gates.find((g) => g.id === "stt_model");
      expect(`${gate?.state}: ${gate?.detail}`).toBe(shown);
    });

    const apple = {
      id: "apple_intelligence",
      label: "Apple Intelligence",
      base_url: "apple-intelligence://local",
      allow_base_url_edit: false,
      models_endpoint: null,
      supports_structured_output: true,
    };
    it.each([
      [
        "the system model where it cannot run",
        { ...refining, post_process_provider_id: "apple_intelligence", post_process_providers: [apple] },
        false,
        "warning: Refine is enabled but Apple Intelligence cannot run on this system.",
      ],
      [
        "the system model before its check answered",
        { ...refining, post_process_provider_id: "apple_intelligence", post_process_providers: [apple] },
        null,
        "warning: Refine is enabled but Apple Intelligence cannot run on this system.",
      ],
      [
        "the system model where it runs",
        { ...refining, post_process_provider_id: "apple_intelligence", post_process_providers: [apple] },
        true,
        "ready: Refine is enabled and provider credentials look ready.",
      ],
      [
        "a local server without a model",
        {
          ...refining,
          post_process_providers: [provider("http://127.0.0.1:11434/v1")],
          post_process_models: { custom: " " },
        },
        false,
        "warning: Refine is enabled but Custom has no model chosen.",
      ],
      [
        "a provider id the list does not hold",
        {
          ...refining,
          post_process_provider_id: "gone",
          post_process_providers: [provider("http://127.0.0.1:11434/v1")],
        },
        false,
        "warning: Refine is enabled but gone cannot run on this system.",
      ],
      [
        "the defaults of a new record, refinement off",
        { post_process_enabled: false, post_process_provider_id: "ollama" },
        false,
        "ready: Refine is off for the lowest latency path.",
      ],
    ] as [string, Partial<AppSettings>, boolean | null, string][])(
      "the refine gate with %s",
      (_, settings, platformModel, shown) => {
        expect(gates(settings, {}, "base-en", platformModel).post_processing).toBe(shown);
      },
    );

    it.each([
      ["http://127.0.0.1:8080", true],
      ["https://127.10.0.254/v1", true],
      ["http://localhost:1234", true],
      ["http://[::1]:8000/v1", true],
      ["http://user@127.0.0.1", false],
      ["http://user:secret@localhost", false],
      ["http://127.example.com", false],
      ["ftp://127.0.0.1", false],
      ["http://1270.0.0.1", false],
      ["not a url", false],
    ])("%s is loopback: %s", (url, loopback) => expect(isLoopbackUrl(url)).toBe(loopback));
  });

  describe("readiness panel", () => {
    const table: AnswerTable = {
      get_available_microphones: ok([]),
      get_available_output_devices: ok([]),
      get_available_typing_tools: ok(["auto", "xdotool"]),
      get_transcription_model_status: ok(null),
    };

    it("re-reads the loaded model every 30 s and drops an answer that comes after unmount", async () => {
      vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
      const { core, view, calls } = await mountWith(
        { selected_model: "base-en" },
        <OutputPasteSettingsSection />,
        table,
      );
      await settingsStore().refreshAudioDevices();
      await flush();
      expect(screen.getByTestId("readiness-status").textContent).toBe("Needs attention");
      core.table.get_transcription_model_status = ok("base-en");
      await act(() => vi.advanceTimersByTimeAsync(READINESS_REFRESH_MS));
      await flush();
      expect(screen.getByTestId("readiness-status").textContent).toBe("Ready");
      expect(calls("get_transcription_model_status")).toHaveLength(2);
      const late = deferred();
      core.table.get_transcription_model_status = late.row;
      await act(() => vi.advanceTimersByTimeAsync(READINESS_REFRESH_MS));
      view.unmount();
      late.release(ok(null));
      await act(() => vi.advanceTimersByTimeAsync(3 * READINESS_REFRESH_MS));
      expect(calls("get_transcription_model_status")).toHaveLength(3);
    });

    it.each([
      [false, "Refine is enabled but Apple Intelligence cannot run on this system."],
      [true, "Refine is enabled and provider credentials look ready."],
    ])("with the system model stored, its check answering %s, the Refine tile reads %j", async (available, detail) => {
      const apple = {
        id: "apple_intelligence",
        label: "Apple Intelligence",
        base_url: "apple-intelligence://local",
        allow_base_url_edit: false,
        models_endpoint: null,
        supports_structured_output: true,
      };
      const stored = {
        selected_model: "base-en",
        post_process_enabled: true,
        post_process_provider_id: "apple_intelligence",
        post_process_providers: [apple],
      };
      await mountWith(stored, <OutputPasteSettingsSection />, {
        ...table,
        check_apple_intelligence_available: ok(available),
      });
      await flush();
      expect(document.querySelector('[data-gate="post_processing"] span')?.textContent).toBe(detail);
    });

    it("makes the page clipboard only with both writes", async () => {
      const { calls } = await mountWith(
        { paste_method: "ctrl_v", clipboard_handling: "dont_modify" },
        <OutputPasteSettingsSection />,
        {
          ...table,
          change_paste_method_setting: ok(),
          change_clipboard_handling_setting: ok(),
        },
      );
      fireEvent.click(screen.getByRole("button", { name: /^Text -> Clipboard/ }));
      await flush();
      expect(calls("change_paste_method_setting")).toEqual([{ method: "none" }]);
      expect(calls("change_clipboard_handling_setting")).toEqual([{ handling: "copy_to_clipboard" }]);
      expect(screen.getByRole("button", { name: /^Text -> Clipboard/ }).getAttribute("aria-pressed")).toBe("true");
    });
  });

  describe("auto submit", () => {
    const writes = { change_auto_submit_setting: ok(), change_auto_submit_key_setting: ok() };
    const choose = (name: string) => {
      fireEvent.click(screen.getByRole("button", { name: /^Auto Submit/ }));
      fireEvent.click(screen.getByRole("option", { name }));
    };

    it("writes the key first and then turns auto submit on", async () => {
      const { core } = await mountWith(
        { auto_submit: false, auto_submit_key: "ctrl_enter" },
        <OutputPasteSettingsSection />,
        writes,
      );
      choose("Enter");
      await flush();
      expect(core.calls.filter((c) => c.cmd.startsWith("change_auto_submit")).map((c) => [c.cmd, c.args])).toEqual([
        ["change_auto_submit_key_setting", { key: "enter" }],
        ["change_auto_submit_setting", { enabled: true }],
      ]);
    });

    it("Off keeps the stored key and offers Super+Enter here", async () => {
      const { calls } = await mountWith(
        { auto_submit: true, auto_submit_key: "cmd_enter" },
        <OutputPasteSettingsSection />,
        writes,
      );
      expect(screen.getByRole("button", { name: /^Auto Submit/ }).textContent).toBe("Super+Enter");
      choose("Off");
      await flush();
      expect(calls("change_auto_submit_setting")).toEqual([{ enabled: false }]);
      expect(calls("change_auto_submit_key_setting")).toEqual([]);
    });
  });

  describe("external script", () => {
    it("sends null for a blank path and shows the shell's sentence under the field", async () => {
      const sentence = "The external script path must be absolute.";
      const { core, calls } = await mountWith(
        { paste_method: "external_script", external_script_path: "/usr/local/bin/put" },
        <OutputPasteSettingsSection />,
        {
          change_external_script_path_setting: ok(),
        },
      );
      const field = screen.getByRole("textbox", { name: "External Script" });
      fireEvent.change(field, { target: { value: "   " } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await flush();
      core.table.change_external_script_path_setting = refused(sentence);
      fireEvent.change(field, { target: { value: " script.sh " } });
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
      await flush();
      expect(calls("change_external_script_path_setting")).toEqual([{ path: null }, { path: "script.sh" }]);
      expect(screen.getByRole("alert").textContent).toBe(sentence);
      fireEvent.change(field, { target: { value: "script2.sh" } });
      expect(screen.queryByRole("alert")).toBeNull();
    });

    it("on Linux asks for neither Accessibility nor Input Monitoring and pastes with Ctrl", async () => {
      const linux = computeReadiness({
        settings: { selected_model: "base-en" },
        microphones: MIC,
        permissions: { microphone: true },
        loadedModel: "base-en",
      });
      expect(linux.gates.map((g) => g.id)).not.toEqual(expect.arrayContaining(["accessibility"]));
      expect(linux.gates.map((g) => g.id)).not.toEqual(expect.arrayContaining(["input_monitoring"]));
      expect(linux.overall).toBe("ready");
      await mountWith({ paste_method: "ctrl_v" }, <OutputPasteSettingsSection />);
      await flush();
      const text = document.body.textContent ?? "";
      expect(text).toContain("Ctrl + V");
      expect(text).not.toMatch(/\bCmd\b|Input Monitoring|macOS|Accessibility/);
    });

    it("lists the platform methods of this system", async () => {
      await mountWith({ paste_method: "ctrl_v" }, <OutputPasteSettingsSection />);
      fireEvent.click(screen.getByRole("button", { name: /^Platform methods/ }));
      expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([
        "Clipboard (Ctrl+V)",
        "Direct",
        "None",
        "Clipboard (Ctrl+Shift+V)",
        "Clipboard (Shift+Insert)",
        "External Script",
      ]);
    });
  });
});
