import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AnswerTable } from "../../testing/fakeBridge";
import { emitShellEvent } from "../../testing/fakeBridge";
import { flush, mountWith, ok, refused, unmountAll } from "../settingsTestKit";
import { AutomationAgentsSettingsSection } from "./AutomationAgentsSettingsSection";
import { DiagnosticsSettingsSection } from "./DiagnosticsSettingsSection";
import { HEALTH_CHECK_COUNT, reportText, runHealthChecks } from "./healthChecks";
import { LOCAL_API_ACK_KEY } from "./LocalApiPanel";

const catalog = (n: number) => ({ models: Array.from({ length: n }, (_, i) => ({ id: `m${i}` })) });

const HEALTHY: AnswerTable = {
  get_app_settings: ok({}),
  get_app_dir_path: ok("/data"),
  get_log_dir_path: ok("/data/logs"),
  get_available_microphones: ok([{ index: "0", name: "Mic", is_default: true }]),
  get_available_output_devices: ok([{ index: "0", name: "Speakers", is_default: true }]),
  get_transcription_model_status: ok("base-en"),
  get_model_platform_overview: ok({ stt: catalog(3), llm: catalog(2), tts: catalog(1), selection: {} }),
  get_refine_model_catalog: ok({ providers: [{ id: "a" }, { id: "b" }] }),
  get_ocr_model_catalog: ok(catalog(1)),
  get_speech_analysis_catalog: ok(catalog(2)),
  get_available_tts_voices: ok([{ id: "v" }]),
  list_tts_voice_profiles: ok([]),
  get_history_entries_page: ok({ entries: [], total: 4, has_more: true }),
  list_write_rules: ok([]),
  list_story_render_jobs: ok([{ id: "j" }]),
  list_story_audio: ok([]),
  get_http_api_status: ok({ enabled: false, port: 8978, token: "wdx_••••3f", token_available: true }),
  list_installed_apps: ok([{ bundle_id: "org.example.Notes", name: "Notes" }]),
  get_desktop_routes: ok({
    session: "x11",
    compositor: "",
    compositor_family: "unknown",
    clipboard: "x11-clipboard",
    keys: "xtest",
    shortcuts: "x11-key-grabs",
    front_app: "x11-active-window",
    probe_error: "",
  }),
};

const SWAY = {
  session: "wayland",
  compositor: "sway",
  compositor_family: "wlroots",
  clipboard: "wlr-data-control",
  keys: "virtual-keyboard",
  shortcuts: "desktop-shortcuts",
  front_app: "wlr-foreign-toplevel",
  probe_error: "",
};

let clipboard: string[];

describe("DiagnosticsSection", () => {
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    clipboard = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void clipboard.push(text) },
    });
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it("runs the sixteen checks at once and keeps them in table order", async () => {
    const { calls } = await mountWith({}, <span />, HEALTHY);
    const results = await runHealthChecks();
    expect(results).toHaveLength(16);
    expect(HEALTH_CHECK_COUNT).toBe(16);
    expect(results.map((r) => r.id)).toEqual([
      "settings",
      "app_directories",
      "microphones",
      "output_devices",
      "dictation_model",
      "model_catalogs",
      "refine_models",
      "screen_ocr_models",
      "speech_analysis",
      "tts_voices",
      "tts_profiles",
      "history",
      "write_rules",
      "story_studio",
      "local_api",
      "installed_apps",
    ]);
    expect(results.find((r) => r.id === "model_catalogs")?.detail).toBe(
      "Catalogs loaded with 3 STT, 2 refine, and 1 speech models.",
    );
    const detail = (id: string) => results.find((r) => r.id === id)?.detail;
    expect(["microphones", "screen_ocr_models", "refine_models", "history"].map(detail)).toEqual([
      "1 microphone input device is visible.",
      "1 Screen OCR model is available.",
      "2 refine providers are available.",
      "4 history entries are indexed.",
    ]);
    expect(calls("get_history_entries_page")).toEqual([{ offset: 0, limit: 1 }]);
  });

  it.each([
    [
      "the first of two commands",
      { get_app_dir_path: refused("No home.") },
      "app_directories",
      "App data folder could not be resolved.",
      "No home.",
    ],
    [
      "the second of two commands",
      { get_log_dir_path: refused("No logs.") },
      "app_directories",
      "Log folder could not be resolved.",
      "No logs.",
    ],
    [
      "story audio",
      { list_story_audio: refused("Locked.") },
      "story_studio",
      "Story audio could not be listed.",
      "Locked.",
    ],
    [
      "a one-command check",
      { list_write_rules: refused("Command list_write_rules not found") },
      "write_rules",
      "Command failed.",
      "Command list_write_rules not found",
    ],
    [
      "an answer of the wrong shape",
      { get_refine_model_catalog: ok({}) },
      "refine_models",
      "Unexpected check failure.",
      expect.stringContaining("undefined"),
    ],
  ])("a failure of %s gives its own error row", async (_, failure, id, detail, error) => {
    await mountWith({}, <span />, { ...HEALTHY, ...failure });
    const results = await runHealthChecks();
    expect(results.find((r) => r.id === id)).toMatchObject({ status: "error", detail, error });
    expect(results.filter((r) => r.status === "error")).toHaveLength(1);
  });

  it("reports an empty app list as needing attention and copies the report text", async () => {
    await mountWith({}, <DiagnosticsSettingsSection />, { ...HEALTHY, list_installed_apps: ok([]) });
    fireEvent.click(screen.getByRole("button", { name: "Run checks" }));
    await flush();
    await flush();
    expect(screen.getByTestId("health-summary").textContent).toBe("OverallNeeds attentionOK15Warnings1Errors0");
    fireEvent.click(screen.getByRole("button", { name: "Copy report" }));
    await flush();
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    const lines = clipboard[0].split("\n");
    expect(lines.slice(0, 5)).toEqual([
      "Wim Dax feature health report",
      expect.stringMatching(/^Generated: \d{4}-\d\d-\d\dT[\d:.]+Z$/),
      "Overall: warning",
      "Summary: 15 ok, 1 warning, 0 error",
      "",
    ]);
    expect(lines.filter((l) => /^\[(OK|WARNING|ERROR)\] /.test(l))).toHaveLength(16);
    expect(lines.slice(-2)).toEqual([
      expect.stringMatching(/^\[WARNING\] App awareness \(\d+ ms\)$/),
      "  No installed apps were returned for app-aware behavior.",
    ]);
  });

  it.each([
    [
      "a wlroots session",
      SWAY,
      [
        "wayland",
        "sway (wlroots)",
        "wlr-data-control",
        "virtual-keyboard",
        "desktop-shortcuts",
        "wlr-foreign-toplevel",
      ],
      null,
    ],
    [
      "an unlisted compositor",
      {
        ...SWAY,
        compositor: "",
        compositor_family: "unknown",
        clipboard: "process-only",
        keys: "none",
        front_app: "accessibility-focus",
        probe_error: "Cannot connect to the Wayland display.",
      },
      ["wayland", "unnamed (unknown)", "process-only", "none", "desktop-shortcuts", "accessibility-focus"],
      "Cannot connect to the Wayland display.",
    ],
  ])("shows the routes of %s", async (_name, routes, shown, problem) => {
    await mountWith({}, <DiagnosticsSettingsSection />, { ...HEALTHY, get_desktop_routes: ok(routes) });
    await flush();
    const panel = screen.getByTestId("desktop-routes");
    expect([...panel.querySelectorAll("dd")].map((dd) => dd.textContent)).toEqual(shown);
    expect(panel.querySelector("code")?.textContent ?? null).toBe(problem);
  });

  // The stored default is off, so a switch that reads "on by default" beside an off state lies.
  it.each([
    ["absent", {}, "false"],
    ["off", { experimental_enabled: false }, "false"],
    ["on", { experimental_enabled: true }, "true"],
  ])("shows the Labs switch %s as it is and says it starts off", async (_, settings, checked) => {
    await mountWith(settings, <DiagnosticsSettingsSection />, { ...HEALTHY, get_app_settings: ok(settings) });
    const labs = screen.getByRole("switch", { name: "Labs features" });
    expect(labs.getAttribute("aria-checked")).toBe(checked);
    const row = labs.closest(".setting-row") as HTMLElement;
    fireEvent.click(within(row).getByRole("button", { name: "More information" }));
    expect(document.body.textContent).toContain("In-development features, off by default.");
    expect(document.body.textContent).not.toContain("on by default");
  });

  it("says why the routes are unknown when the command fails", async () => {
    await mountWith({}, <DiagnosticsSettingsSection />, { ...HEALTHY, get_desktop_routes: refused("No session.") });
    await flush();
    expect(screen.getByText(/No session\./)).toBeTruthy();
  });

  it("pictures only commands the program's command line has, with no made-up results", async () => {
    await mountWith({}, <DiagnosticsSettingsSection />, HEALTHY);
    const lines = document.querySelector(".terminal-lines")?.textContent?.split("\n") ?? [];
    const known = new Set(["health", "models", "transcribe", "--help"]);
    expect(lines.length).toBeGreaterThan(0);
    for (const line of lines) expect(line).toMatch(/^\$ wim_dax \S+$/);
    expect(lines.filter((line) => !known.has(line.split(" ")[2]))).toEqual([]);
  });

  it("writes the error line of a failed check into the report", () => {
    const text = reportText(
      [{ id: "x", label: "Write rules", status: "error", detail: "Command failed.", error: "Boom.", elapsedMs: 3 }],
      new Date(0),
    );
    expect(text.split("\n").slice(-3)).toEqual(["[ERROR] Write rules (3 ms)", "  Command failed.", "  Error: Boom."]);
  });

  it("keeps the route analysis disabled for blanks and shows its JSON", async () => {
    const { calls } = await mountWith({ debug_mode: true }, <DiagnosticsSettingsSection />, {
      debug_analyze_post_process_route: ok({ route: "local", reason: "privacy" }),
    });
    const area = screen.getByPlaceholderText("Paste some dictated text to inspect the cleanup route.");
    fireEvent.change(area, { target: { value: "   " } });
    expect(screen.getByRole("button", { name: "Analyze Route" })).toHaveProperty("disabled", true);
    fireEvent.change(area, { target: { value: " hello there " } });
    fireEvent.click(screen.getByRole("button", { name: "Analyze Route" }));
    await flush();
    expect(calls("debug_analyze_post_process_route")).toEqual([{ text: "hello there" }]);
    expect(document.querySelector(".route-analysis__result")?.textContent).toBe(
      '{\n  "route": "local",\n  "reason": "privacy"\n}',
    );
  });
});

describe("AutomationSection", () => {
  const table: AnswerTable = {
    get_http_api_status: ok({ enabled: true, port: 8978, token: "wdx_••••3f", token_available: true }),
    set_http_api_port: ok(),
    set_http_api_enabled: ok(),
    reveal_http_api_token: ok("wdx_secret_token_value"),
    "plugin:dialog|message": ok("Enable"),
  };
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.clear();
    clipboard = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (text: string) => void clipboard.push(text) },
    });
  });
  afterEach(() => {
    unmountAll();
    vi.restoreAllMocks();
  });

  it.each([
    ["1023", []],
    ["70000", []],
    ["8979", [{ port: 8979 }]],
  ])("port %s on blur sends %j", async (typed, sent) => {
    const { calls } = await mountWith({}, <AutomationAgentsSettingsSection />, table);
    const field = screen.getByLabelText("Port");
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.blur(field);
    await flush();
    expect(calls("set_http_api_port")).toEqual(sent);
    expect(screen.queryByText("API error: Port must be between 1024 and 65535.") !== null).toBe(sent.length === 0);
  });

  it("asks before the first enable only", async () => {
    const { calls, core } = await mountWith({}, <AutomationAgentsSettingsSection />, {
      ...table,
      get_http_api_status: ok({ enabled: false, port: 8978, token: "", token_available: false }),
    });
    const toggle = () => screen.getByRole("switch", { name: "Enable local API" });
    fireEvent.click(toggle());
    await flush();
    expect(calls("plugin:dialog|message")).toHaveLength(1);
    expect(localStorage.getItem(LOCAL_API_ACK_KEY)).toBe("1");
    fireEvent.click(toggle());
    await flush();
    fireEvent.click(toggle());
    await flush();
    expect(calls("plugin:dialog|message")).toHaveLength(1);
    expect(core.calls.filter((c) => c.cmd === "set_http_api_enabled").map((c) => c.args)).toEqual([
      { enabled: true },
      { enabled: false },
      { enabled: true },
    ]);
  });

  it("leaves the interface off when the confirmation is refused", async () => {
    const { calls } = await mountWith({}, <AutomationAgentsSettingsSection />, {
      ...table,
      get_http_api_status: ok({ enabled: false, port: 8978, token: "", token_available: false }),
      "plugin:dialog|message": ok("Cancel"),
    });
    fireEvent.click(screen.getByRole("switch", { name: "Enable local API" }));
    await flush();
    expect(calls("set_http_api_enabled")).toEqual([]);
    expect(screen.getByRole("switch", { name: "Enable local API" }).getAttribute("aria-checked")).toBe("false");
  });

  it("never shows the token in the header line or the MCP configuration, also after copying it", async () => {
    await mountWith({}, <AutomationAgentsSettingsSection />, table);
    fireEvent.click(screen.getByRole("button", { name: "Copy Token" }));
    await flush();
    expect(clipboard).toEqual(["wdx_secret_token_value"]);
    expect(screen.getByTestId("token-header").textContent).toBe("X-Wim-Dax-Api-Token: <token>");
    const config = JSON.parse(screen.getByTestId("mcp-config").textContent!);
    expect(config).toEqual({
      mcpServers: { "wim-dax": { url: "http://127.0.0.1:8978/mcp", headers: { "x-wim-dax-api-token": "<token>" } } },
    });
    expect(document.body.textContent).not.toContain("wdx_secret_token_value");
  });

  it("shows the status event's error", async () => {
    await mountWith({}, <AutomationAgentsSettingsSection />, table);
    emitShellEvent("http-api-status", { running: false, error: "Port 8978 is in use." });
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("API error: Port 8978 is in use.");
  });
});
