// The dictation modes the onboarding can create, which installed apps each one fits, and the
// write rules made from the chosen ones. An app is known by its bundle id on macOS and by its
// desktop entry on Linux (the entry's StartupWMClass, else its desktop-file id), so each mode
// lists both kinds of ids.
import type { InstalledApp, WriteRule, WriteRuleOverrides } from "../bindings/types";

export interface ModeBlueprint {
  id: "email" | "chat" | "notes" | "coding";
  title: string;
  toneLabel: string;
  description: string;
  bundleIds: string[];
  bundlePrefixes: string[];
  nameFragments: string[];
  overrides: Partial<WriteRuleOverrides>;
}

export const MODE_BLUEPRINTS: readonly ModeBlueprint[] = [
  {
    id: "email",
    title: "Email",
    toneLabel: "Professional",
    description: "Polished wording, punctuation cleanup, no auto-submit.",
    bundleIds: [
      "com.apple.mail",
      "com.microsoft.Outlook",
      "thunderbird",
      "thunderbird-esr",
      "org.mozilla.Thunderbird",
      "net.thunderbird.Thunderbird",
      "eu.betterbird.Betterbird",
      "evolution",
      "org.gnome.Evolution",
      "geary",
      "org.gnome.Geary",
      "org.kde.kmail2",
      "mailspring",
      "claws-mail",
    ],
    bundlePrefixes: [],
    nameFragments: ["mail", "outlook", "thunderbird", "betterbird", "evolution", "geary"],
    overrides: { cleanup_level: "medium", tone_id: "professional", auto_submit: false, append_trailing_space: true },
  },
  {
    id: "chat",
    title: "Chat",
    toneLabel: "Casual",
    description: "Casual tone for quick messages with send-ready output.",
    bundleIds: [
      "com.apple.MobileSMS",
      "com.apple.iChat",
      "com.tinyspeck.slackmacgap",
      "com.hnc.Discord",
      "com.microsoft.teams",
      "com.microsoft.teams2",
      "slack",
      "com.slack.Slack",
      "discord",
      "com.discordapp.Discord",
      "signal",
      "signal-desktop",
      "org.signal.Signal",
      "telegramdesktop",
      "org.telegram.desktop",
      "element",
      "im.riot.Riot",
      "teams-for-linux",
      "org.gnome.Fractal",
      "org.kde.neochat",
      "org.gnome.Polari",
      "hexchat",
      "io.github.Hexchat",
      "pidgin",
      "org.kde.konversation",
    ],
    bundlePrefixes: [],
    nameFragments: [
      "messages",
      "slack",
      "discord",
      "teams",
      "signal",
      "telegram",
      "element",
      "whatsapp",
      "mattermost",
      "hexchat",
      "pidgin",
      "konversation",
    ],
    overrides: { cleanup_level: "medium", tone_id: "casual", auto_submit: true, append_trailing_space: false },
  },
  {
    id: "notes",
    title: "Notes",
    toneLabel: "Neutral",
    description: "Cleaner paragraphs for notes and writing apps.",
    bundleIds: [
      "com.apple.Notes",
      "md.obsidian",
      "notion.id",
      "com.evernote.Evernote",
      "com.craftdocs.Craft",
      "net.shinyfrog.bear",
      "com.apple.iWork.Pages",
      "obsidian",
      "md.obsidian.Obsidian",
      "joplin",
      "net.cozic.joplin_desktop",
      "logseq",
      "com.logseq.Logseq",
      "org.gnome.Notes",
      "org.gnome.TextEditor",
      "org.gnome.gedit",
      "org.kde.kwrite",
      "org.xfce.mousepad",
      "pluma",
      "libreoffice-writer",
      "org.libreoffice.LibreOffice.writer",
      "org.zim_wiki.Zim",
      "cherrytree",
    ],
    bundlePrefixes: [],
    nameFragments: [
      "notes",
      "obsidian",
      "notion",
      "evernote",
      "craft",
      "bear",
      "pages",
      "joplin",
      "logseq",
      "simplenote",
      "text editor",
      "writer",
      "gedit",
      "kwrite",
      "mousepad",
    ],
    overrides: { cleanup_level: "medium", tone_id: "neutral", auto_submit: false, append_trailing_space: true },
  },
  {
    id: "coding",
    title: "Coding",
    toneLabel: "Coding",
    description: "Technical language, exact names, clipboard paste.",
    bundleIds: [
      "com.microsoft.VSCode",
      "com.microsoft.VSCodeInsiders",
      "com.apple.dt.Xcode",
      "dev.zed.Zed",
      "com.sublimetext.4",
      "com.googlecode.iterm2",
      "com.apple.Terminal",
      "dev.warp.Warp-Stable",
      "com.todesktop.230313mzl4w4u92",
      "code",
      "code-oss",
      "com.visualstudio.code",
      "codium",
      "com.vscodium.codium",
      "sublime_text",
      "com.sublimetext.three",
      "org.gnome.Terminal",
      "gnome-terminal-server",
      "org.gnome.Console",
      "org.gnome.Ptyxis",
      "org.kde.konsole",
      "xfce4-terminal",
      "kitty",
      "alacritty",
      "org.wezfurlong.wezterm",
      "foot",
      "xterm",
      "terminator",
      "com.gexperts.Tilix",
      "org.kde.kate",
      "geany",
      "org.geany.Geany",
      "emacs",
      "org.gnu.emacs",
      "gvim",
      "nvim",
      "org.gnome.Builder",
      "org.kde.kdevelop",
    ],
    bundlePrefixes: ["com.jetbrains.", "jetbrains-"],
    nameFragments: [
      "code",
      "cursor",
      "zed",
      "xcode",
      "terminal",
      "iterm",
      "warp",
      "jetbrains",
      "codium",
      "sublime",
      "konsole",
      "kitty",
      "alacritty",
      "wezterm",
      "xterm",
      "tilix",
      "emacs",
      "vim",
      "intellij",
      "pycharm",
      "android studio",
    ],
    overrides: {
      stt_language: "en",
      tone_id: "coding",
      paste_method: "ctrl_v",
      auto_submit: false,
      append_trailing_space: false,
    },
  },
];

export interface OfferedMode {
  blueprint: ModeBlueprint;
  apps: InstalledApp[];
}

const normal = (text: string | null | undefined) => (text ?? "").trim().toLowerCase();

function fits(blueprint: ModeBlueprint, app: InstalledApp): boolean {
  const bundle = normal(app.bundle_id);
  const name = normal(app.name);
  return (
    blueprint.bundleIds.some((id) => normal(id) === bundle) ||
    blueprint.bundlePrefixes.some((prefix) => bundle.startsWith(normal(prefix))) ||
    blueprint.nameFragments.some((fragment) => name.includes(normal(fragment)))
  );
}

/** The blueprints that fit an installed app not yet covered by a rule, each with those apps. */
export function offeredModes(apps: readonly InstalledApp[], rules: readonly WriteRule[]): OfferedMode[] {
  const covered = new Set(rules.flatMap((rule) => rule.matchers.bundle_ids.map(normal)));
  return MODE_BLUEPRINTS.map((blueprint) => {
    const seen = new Set<string>();
    const matched = apps.filter((app) => {
      const bundle = normal(app.bundle_id);
      if (!bundle || seen.has(bundle) || covered.has(bundle) || !fits(blueprint, app)) return false;
      seen.add(bundle);
      return true;
    });
    return { blueprint, apps: matched };
  }).filter((mode) => mode.apps.length > 0);
}

const NO_OVERRIDES: WriteRuleOverrides = {
  stt_model_id: null,
  stt_language: null,
  translate_to_english: null,
  tone_id: null,
  post_process_prompt_id: null,
  cleanup_level: null,
  auto_submit: null,
  paste_method: null,
  append_trailing_space: null,
  mute_while_recording: null,
  force_post_process: null,
};

function ruleId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `onboarding-mode-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

/** The write rules for the chosen modes, in table order, the first at priority 100. */
export function rulesFor(chosen: readonly OfferedMode[]): WriteRule[] {
  const order = (mode: OfferedMode) => MODE_BLUEPRINTS.indexOf(mode.blueprint);
  return [...chosen]
    .sort((a, b) => order(a) - order(b))
    .map((mode, index) => ({
      id: ruleId(),
      name: mode.blueprint.title,
      enabled: true,
      priority: 100 - 10 * index,
      matchers: { bundle_ids: mode.apps.map((app) => app.bundle_id), url_patterns: [] },
      overrides: { ...NO_OVERRIDES, ...mode.blueprint.overrides },
    }));
}
