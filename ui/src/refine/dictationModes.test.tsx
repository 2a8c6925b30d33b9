import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { WriteRule, WriteRuleOverrides } from "../bindings/types";
import { mountWith, ok, refused, unmountAll } from "../settings/settingsTestKit";
import { DictationModesSection } from "./DictationModesSection";
import {
  applyTemplate,
  customToneId,
  emptyOverrides,
  groupDescription,
  groupRules,
  groupTitle,
  newRule,
  urlMatchesPattern,
  type Lookups,
} from "./writeRules";

const rule = (
  id: string,
  name: string,
  matchers: Partial<WriteRule["matchers"]> = {},
  overrides: Partial<WriteRuleOverrides> = {},
  priority = 0,
): WriteRule => ({
  id,
  name,
  enabled: true,
  priority,
  matchers: { bundle_ids: [], url_patterns: [], ...matchers },
  overrides: { ...emptyOverrides(), ...overrides },
});

const apps = [
  { bundle_id: "slack", name: "Slack" },
  { bundle_id: "discord", name: "Discord" },
  { bundle_id: "firefox", name: "Firefox" },
  { bundle_id: "thunderbird", name: "Thunderbird" },
];

const lookups: Lookups = {
  tones: [{ id: "casual", label: "Casual", instruction: "x" }],
  prompts: [],
  models: [],
  appName: (id) => apps.find((a) => a.bundle_id === id)?.name ?? id,
};

describe("DictationModes", () => {
  describe("URL matcher", () => {
    it.each([
      ["host pattern against a path URL", "github.com", "https://github.com/org/repo", true],
      ["path pattern needs the path", "github.com/*/pull/*", "github.com", false],
      ["path pattern matches host and path", "github.com/*/pull/*", "https://github.com/org/pull/12", true],
      ["*. does not match the bare domain", "*.example.com", "https://example.com", false],
      ["*. matches a subdomain", "*.example.com", "https://mail.example.com/inbox", true],
      ["? is exactly one character", "docs?.site.org", "docs1.site.org", true],
      ["? is not zero characters", "docs?.site.org", "docs.site.org", false],
      ["the user part is dropped", "mail.example.com", "https://me:pw@mail.example.com/x", true],
      ["the query and fragment are dropped", "site.org/page", "site.org/page?x=1#top", true],
      ["case and scheme in the pattern do not matter", "HTTPS://Site.org/", "http://site.ORG", true],
      ["the port colon alone is dropped", "site.org", "site.org:/x", true],
      ["no host never matches", "*", "https:///path", false],
      ["an empty pattern never matches", "  ", "site.org", false],
    ])("%s", (_, pattern, url, wanted) => {
      expect(urlMatchesPattern(url, pattern)).toBe(wanted);
    });
  });

  describe("grouping", () => {
    it("two apps with the same overrides form one group titled by its summary, blanks counting as unset", () => {
      const groups = groupRules([
        rule("a", "Slack chat", { bundle_ids: ["slack"] }, { tone_id: "casual", auto_submit: true }),
        rule(
          "b",
          "Discord chat",
          { bundle_ids: ["discord"] },
          { tone_id: "casual", auto_submit: true, stt_model_id: "  " },
        ),
        rule("c", "Mail", { bundle_ids: ["thunderbird"] }, { cleanup_level: "high" }),
      ]);
      // Ordered by cleanup level, else tone: "casual" before "high".
      expect(groups.map((g) => g.rules.map((r) => r.id))).toEqual([["a", "b"], ["c"]]);
      const pair = groups.find((g) => g.rules.length === 2)!;
      expect(groupTitle(pair, lookups)).toBe("Casual · Auto-submit");
      expect(groupDescription(pair, lookups)).toBe("Casual, conversational wording for quick chat messages.");
      const mail = groups.find((g) => g.rules.length === 1)!;
      expect(groupTitle(mail, lookups)).toBe("Mail");
      expect(groupDescription(mail, lookups)).toBe("High cleanup · Runs in Thunderbird.");
    });

    it.each([
      [
        "URL patterns without apps",
        { url_patterns: ["a.com", "b.com", "c.com"] },
        "Runs on a.com +2 in any supported browser.",
      ],
      [
        "one browser with a pattern",
        { bundle_ids: ["firefox"], url_patterns: ["a.com"] },
        "Runs in Firefox when the URL matches a.com.",
      ],
      [
        "two browsers",
        { bundle_ids: ["firefox", "chromium"], url_patterns: ["a.com"] },
        "Runs in 2 browsers when the URL matches a.com.",
      ],
      ["two apps", { bundle_ids: ["slack", "discord"] }, "Runs in 2 apps."],
      ["nothing", {}, "Runs in any app."],
    ])("the reach of %s", (_, matchers, wanted) => {
      const [group] = groupRules([rule("x", "X", matchers)]);
      expect(groupDescription(group, lookups)).toBe(wanted);
    });
  });

  describe("templates and tones", () => {
    it.each([
      ["a typed template name is replaced", "Email", "Concise"],
      ["an empty name takes the label", "", "Concise"],
      ["another name is kept", "Standup notes", "Standup notes"],
    ])("%s", (_, name, wanted) => {
      const before = { ...newRule("n"), name, overrides: { ...emptyOverrides(), paste_method: "direct" as const } };
      const after = applyTemplate(before, "concise");
      expect(after.name).toBe(wanted);
      expect(after.overrides).toEqual({
        ...emptyOverrides(),
        cleanup_level: "high",
        tone_id: "concise",
        append_trailing_space: true,
        auto_submit: false,
      });
    });

    it.each([
      ["Founder voice", [], "founder-voice"],
      ["Founder voice", [{ id: "founder-voice", label: "", instruction: "" }], "founder-voice-2"],
      [
        "  --Founder  Voice!! ",
        [
          { id: "founder-voice", label: "", instruction: "" },
          { id: "founder-voice-2", label: "", instruction: "" },
        ],
        "founder-voice-3",
      ],
      ["!!!", [], "custom-tone"],
    ])("tone %j gives its id", (label, tones, wanted) => {
      expect(customToneId(label, tones)).toBe(wanted);
    });
  });
});

const tile = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>(".mode-tile__open")].find((b) => b.textContent?.endsWith(label))!;

describe("DictationModes page", () => {
  const front = { bundle_id: "slack", localized_name: "Slack" };
  const stored = [rule("r1", "Chats", { bundle_ids: ["slack"] }, { tone_id: "casual" }, 90)];
  const table = (rules: WriteRule[] = stored) => ({
    list_write_rules: ok(rules),
    list_installed_apps: ok(apps),
    get_available_models: ok([]),
    get_frontmost_app_for_exclusion: ok(front),
    get_frontmost_url_for_write_rules: ok(null),
    test_resolve_write_rule: ok({ rule_id: "r1" }),
    upsert_write_rule: ok(null),
    delete_write_rule: ok(null),
  });

  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  });
  afterEach(() => {
    vi.useRealTimers();
    unmountAll();
    vi.restoreAllMocks();
  });

  async function mount(rules?: WriteRule[], extra = {}) {
    const mounting = mountWith(
      { tone_definitions: [{ id: "casual", label: "Casual", instruction: "" }], post_process_prompts: [] },
      <DictationModesSection />,
      { ...table(rules), ...extra },
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    const mounted = await mounting;
    await advance(100);
    return mounted;
  }
  const advance = (ms: number) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
    });

  it("marks the active rule after 250 ms, asks every 4 s, and stops while the editor is open", async () => {
    const { calls } = await mount();
    expect(calls("test_resolve_write_rule")).toHaveLength(0);
    await advance(250);
    expect(calls("test_resolve_write_rule")).toEqual([{ bundleId: "slack", appName: "Slack", url: null }]);
    expect(screen.getByText("Active now")).toBeTruthy();
    await advance(4000);
    expect(calls("test_resolve_write_rule")).toHaveLength(2);
    fireEvent.click(tile("Slack"));
    await advance(12000);
    expect(calls("test_resolve_write_rule")).toHaveLength(2);
    expect(screen.getByTestId("mode-match-line").textContent).toBe("Will run in Slack right now.");
  });

  it("saving a renamed stored mode keeps its priority of 90; a new mode sends 0", async () => {
    const { calls } = await mount();
    fireEvent.click(tile("Slack"));
    fireEvent.change(screen.getByLabelText("Mode name"), { target: { value: "  Team chats " } });
    fireEvent.click(screen.getByRole("button", { name: "Save mode" }));
    await advance(0);
    expect(calls("upsert_write_rule").map((c) => c.rule)).toEqual([{ ...stored[0], name: "Team chats", priority: 90 }]);
    fireEvent.click(screen.getByRole("button", { name: "New mode" }));
    fireEvent.click(screen.getByRole("button", { name: /Chat Quick, casual/ }));
    fireEvent.click(screen.getByRole("button", { name: "Save mode" }));
    await advance(0);
    const created = calls("upsert_write_rule")[1].rule as WriteRule;
    expect([created.name, created.priority, created.overrides.auto_submit]).toEqual(["Chat", 0, true]);
    expect(created.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it("shows a refused save under the name and keeps the dialog", async () => {
    await mount(stored, { upsert_write_rule: refused("A mode with that name already exists.") });
    fireEvent.click(tile("Slack"));
    fireEvent.click(screen.getByRole("button", { name: "Save mode" }));
    await advance(0);
    expect(screen.getByRole("dialog").textContent).toContain("A mode with that name already exists.");
  });

  it.each([
    ["", "Enter a URL pattern."],
    ["a b.com", "URL patterns cannot contain spaces."],
    ["https://a.com", "Enter only the host and path without the scheme, for example docs.example.com/notes/*."],
  ])("the URL pattern %j is refused with its text", async (text, message) => {
    await mount([]);
    fireEvent.click(screen.getByRole("button", { name: "New mode" }));
    fireEvent.change(screen.getByLabelText("URLs"), { target: { value: text } });
    fireEvent.keyDown(screen.getByLabelText("URLs"), { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toBe(message);
  });

  it("a non-browser app blocks URL filters and a stored conflict cannot be saved", async () => {
    await mount([rule("r2", "Mixed", { bundle_ids: ["slack"], url_patterns: ["a.com"] })]);
    fireEvent.click(tile("URL · a.com"));
    const dialog = screen.getByRole("dialog");
    expect(
      within(dialog).getByText(
        "URL filters only work with browsers. Remove the non-browser app or remove the URL filter.",
      ),
    ).toBeTruthy();
    expect((within(dialog).getByLabelText("URLs") as HTMLInputElement).disabled).toBe(true);
    expect((within(dialog).getByRole("button", { name: "Save mode" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(dialog).getByRole("button", { name: "Remove app" }));
    expect((within(dialog).getByRole("button", { name: "Save mode" }) as HTMLButtonElement).disabled).toBe(false);
    expect(within(dialog).getByPlaceholderText("Search browsers...") as HTMLInputElement).toBeTruthy();
  });

  it("the empty state offers the first mode and deleting confirms inline", async () => {
    const { calls } = await mount([]);
    expect(screen.getByText("No Dictation Modes yet.")).toBeTruthy();
    unmountAll();
    const second = await mount();
    fireEvent.click(screen.getByRole("button", { name: "Delete Slack" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete Slack?" }));
    await advance(0);
    expect(second.calls("delete_write_rule")).toEqual([{ id: "r1" }]);
    expect(calls("delete_write_rule")).toEqual([]);
  });
});
