// The editor of one Dictation Mode: where it runs and what it overrides.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Plus, X } from "lucide-react";
import type { InstalledApp, ToneDefinition, WriteRule, WriteRuleOverrides } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { Dropdown } from "../components/Dropdown";
import { InlineConfirm } from "../components/InlineConfirm";
import { ModalFrame } from "../components/ModalFrame";
import { TextInput } from "../components/SmallParts";
import { Toggle } from "../components/Toggle";
import { usePressOutside } from "../components/usePressOutside";
import { settingsStore } from "../stores/useSettings";
import {
  GROUP_NAMES,
  OVERRIDE_SPECS,
  setOverride,
  valueWhenAdded,
  type OverrideSources,
  type OverrideValue,
} from "./overrideOptions";
import { ACTIVE_POLL_MS, readFrontApp, type FrontApp } from "./useDictationModes";
import {
  TEMPLATES,
  applyTemplate,
  customToneId,
  isSupportedBrowser,
  ruleMatchesNow,
  urlPatternProblem,
  type OverrideKey,
} from "./writeRules";

const EXAMPLE_PATTERNS = ["mail.google.com", "*.slack.com", "github.com/*/pull/*"];
const SUGGESTIONS = 8;

interface Props {
  rule: WriteRule;
  isNew: boolean;
  apps: readonly InstalledApp[];
  sources: OverrideSources;
  onClose: () => void;
  onSaved: () => void;
}

const PATTERN_PROBLEMS = {
  empty: "Enter a URL pattern.",
  spaces: "URL patterns cannot contain spaces.",
  scheme: "Enter only the host and path without the scheme, for example docs.example.com/notes/*.",
};

export function DictationModeEditor({ rule: initial, isNew, apps, sources, onClose, onSaved }: Props) {
  const { t } = useTranslation();
  const [rule, setRule] = useState<WriteRule>(initial);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const appName = (id: string) => apps.find((a) => a.bundle_id.toLowerCase() === id.toLowerCase())?.name ?? id;
  const bundleIds = rule.matchers.bundle_ids;
  const patterns = rule.matchers.url_patterns;
  const nonBrowser = bundleIds.some((id) => !isSupportedBrowser(id));
  const conflict = patterns.length > 0 && nonBrowser;
  const name = rule.name.trim();
  const canSave = name !== "" && !conflict && !saving;

  const setMatchers = (change: Partial<WriteRule["matchers"]>) =>
    setRule((r) => ({ ...r, matchers: { ...r.matchers, ...change } }));
  const setOverrides = (overrides: WriteRuleOverrides) => setRule((r) => ({ ...r, overrides }));

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setSaveError(null);
    // A stored rule keeps its priority: it decides which mode matches first.
    const sent: WriteRule = {
      ...rule,
      name,
      priority: isNew ? 0 : initial.priority,
      matchers: { bundle_ids: [...bundleIds], url_patterns: [...patterns] },
    };
    try {
      const result = await commands.upsertWriteRule(sent);
      if (result.status === "error") return setSaveError(String(result.error));
      onSaved();
    } catch (error) {
      setSaveError(error instanceof Error ? error.message : String(error));
    } finally {
      setSaving(false);
    }
  };

  const title = isNew
    ? t("refine.writeRules.editor.newTitle", { defaultValue: "New mode" })
    : initial.name || t("refine.writeRules.editor.editTitle", { defaultValue: "Edit mode" });
  return (
    <ModalFrame
      label={title}
      className="mode-editor"
      initialFocus="#mode-editor-name"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h3>{title}</h3>
      {isNew && (
        <section
          className="mode-editor__templates"
          aria-label={t("refine.writeRules.editor.templates", { defaultValue: "Start from a template" })}
        >
          <h4>{t("refine.writeRules.editor.templates", { defaultValue: "Start from a template" })}</h4>
          <div className="mode-editor__template-list">
            {TEMPLATES.map((template) => (
              <button
                key={template.id}
                type="button"
                className="mode-editor__template"
                onClick={() => setRule((r) => applyTemplate(r, template.id))}
              >
                <strong>
                  {t(`refine.writeRules.templates.${template.id}.label`, { defaultValue: template.label })}
                </strong>
                <span>
                  {t(`refine.writeRules.templates.${template.id}.description`, { defaultValue: template.description })}
                </span>
              </button>
            ))}
          </div>
        </section>
      )}
      <div className="mode-editor__name">
        <TextInput
          id="mode-editor-name"
          aria-label={t("refine.writeRules.editor.nameLabel", { defaultValue: "Mode name" })}
          placeholder={
            isNew
              ? t("refine.writeRules.editor.newNamePlaceholder", { defaultValue: "Name this mode" })
              : t("refine.writeRules.editor.namePlaceholder", { defaultValue: "e.g. Slack & Discord chats" })
          }
          value={rule.name}
          onChange={(e) => setRule((r) => ({ ...r, name: e.target.value }))}
        />
        {!isNew && (
          <Toggle
            ariaLabel={t("refine.writeRules.editor.enabled", { defaultValue: "Enabled" })}
            checked={rule.enabled}
            onChange={(enabled) => setRule((r) => ({ ...r, enabled }))}
          />
        )}
      </div>
      {!isNew && name === "" && (
        <p className="mode-editor__error">
          {t("refine.writeRules.editor.nameRequired", { defaultValue: "Give the mode a short, descriptive name." })}
        </p>
      )}
      {saveError && (
        <p role="alert" className="mode-editor__error">
          {saveError}
        </p>
      )}

      <section className="mode-editor__section">
        <h4>{t("refine.writeRules.editor.triggersHeading", { defaultValue: "Where it runs" })}</h4>
        <p className="mode-editor__help">
          {t("refine.writeRules.editor.triggersDescription", {
            defaultValue: "Pick the apps and URL patterns this mode fires on. Leave both blank to match anything.",
          })}
        </p>
        <LiveMatchLine rule={rule} />
        <AppPicker
          apps={apps}
          chosen={bundleIds}
          browserOnly={patterns.length > 0}
          appName={appName}
          onChange={(ids) => setMatchers({ bundle_ids: ids })}
        />
        <UrlPatterns
          patterns={patterns}
          blocked={nonBrowser}
          onChange={(list) => setMatchers({ url_patterns: list })}
          problems={PATTERN_PROBLEMS}
        />
        {conflict && (
          <p role="alert" className="mode-editor__error">
            {t("refine.writeRules.editor.browserConflict", {
              defaultValue: "URL filters only work with browsers. Remove the non-browser app or remove the URL filter.",
            })}
          </p>
        )}
      </section>

      <Overrides overrides={rule.overrides} sources={sources} onChange={setOverrides} />

      <div className="mode-editor__actions">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={!canSave} onClick={() => void save()}>
          {t("refine.writeRules.editor.save", { defaultValue: "Save mode" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

function LiveMatchLine({ rule }: { rule: WriteRule }) {
  const { t } = useTranslation();
  const [front, setFront] = useState<FrontApp | null | undefined>(undefined);
  useEffect(() => {
    const read = () => void readFrontApp().then(setFront, () => setFront(null));
    read();
    const poll = setInterval(read, ACTIVE_POLL_MS);
    return () => clearInterval(poll);
  }, []);
  const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
  let text: string;
  if (apps.length === 0 && patterns.length === 0)
    text = t("refine.writeRules.editor.matchAnything", {
      defaultValue: "Will run in any app — add a filter to scope it.",
    });
  else if (!front)
    text = t("refine.writeRules.editor.matchNoFront", { defaultValue: "Bring an app forward to preview the match." });
  else {
    const app = front.name || t("refine.writeRules.editor.thisApp", { defaultValue: "this app" });
    text = ruleMatchesNow(rule, front.bundleId, front.url)
      ? t("refine.writeRules.editor.matchYes", { defaultValue: "Will run in {{app}} right now.", app })
      : t("refine.writeRules.editor.matchNo", {
          defaultValue: "Won't run in {{app}} — adjust the apps or URLs to include it.",
          app,
        });
  }
  return (
    <p className="mode-editor__match" data-testid="mode-match-line">
      {text}
    </p>
  );
}

interface AppPickerProps {
  apps: readonly InstalledApp[];
  chosen: readonly string[];
  browserOnly: boolean;
  appName: (id: string) => string;
  onChange: (ids: string[]) => void;
}

function AppPicker({ apps, chosen, browserOnly, appName, onChange }: AppPickerProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  usePressOutside(open, [box], () => setOpen(false));
  const suggestions = useMemo(() => {
    const text = query.trim().toLowerCase();
    if (!text) return [];
    return apps
      .filter((a) => !chosen.some((id) => id.toLowerCase() === a.bundle_id.toLowerCase()))
      .filter((a) => !browserOnly || isSupportedBrowser(a.bundle_id))
      .filter((a) => a.name.toLowerCase().includes(text) || a.bundle_id.toLowerCase().includes(text))
      .slice(0, SUGGESTIONS);
  }, [apps, chosen, query, browserOnly]);
  const add = (app: InstalledApp) => {
    onChange([...chosen, app.bundle_id]);
    setQuery("");
    setOpen(false);
  };
  return (
    <div className="mode-editor__field" ref={box}>
      <label htmlFor="mode-editor-apps">{t("refine.writeRules.editor.apps", { defaultValue: "Apps" })}</label>
      <TextInput
        id="mode-editor-apps"
        placeholder={
          browserOnly
            ? t("refine.writeRules.editor.searchBrowsers", { defaultValue: "Search browsers..." })
            : t("refine.writeRules.editor.searchApps", { defaultValue: "Search apps…" })
        }
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && suggestions[0]) {
            e.preventDefault();
            add(suggestions[0]);
          }
          if (e.key === "Escape" && open) {
            e.stopPropagation();
            setOpen(false);
          }
        }}
      />
      {open && suggestions.length > 0 && (
        <ul className="mode-editor__suggestions" role="listbox">
          {suggestions.map((app) => (
            <li
              key={app.bundle_id}
              role="option"
              aria-selected="false"
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => add(app)}
            >
              {app.name}
            </li>
          ))}
        </ul>
      )}
      <div className="mode-editor__chips">
        {chosen.length === 0 && (
          <span className="mode-chip mode-chip--muted">{browserOnly ? "All browsers" : "Any app"}</span>
        )}
        {chosen.map((id) => (
          <span key={id} className="mode-chip" title={`${appName(id)} (${id})`}>
            {appName(id)}
            <IconButton
              aria-label={t("refine.writeRules.editor.removeApp", { defaultValue: "Remove app" })}
              onClick={() => onChange(chosen.filter((c) => c !== id))}
            >
              <X size={12} aria-hidden="true" />
            </IconButton>
          </span>
        ))}
      </div>
      <p className="mode-editor__help">
        {browserOnly
          ? t("refine.writeRules.editor.appsBrowserHelp", {
              defaultValue: "URL rules only work in supported browsers. Search is limited to browser apps.",
            })
          : t("refine.writeRules.editor.appsHelp", {
              defaultValue: "Leave empty to match any app. Typing a name shows suggestions.",
            })}
      </p>
    </div>
  );
}

function UrlPatterns({
  patterns,
  blocked,
  onChange,
  problems,
}: {
  patterns: readonly string[];
  blocked: boolean;
  onChange: (p: string[]) => void;
  problems: Record<string, string>;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const add = (value: string) => {
    const found = urlPatternProblem(value);
    if (found) return setProblem(t(`refine.writeRules.editor.urlProblems.${found}`, { defaultValue: problems[found] }));
    setProblem(null);
    setText("");
    const pattern = value.trim();
    if (!patterns.includes(pattern)) onChange([...patterns, pattern]);
  };
  return (
    <div className="mode-editor__field">
      <label htmlFor="mode-editor-urls">{t("refine.writeRules.editor.urls", { defaultValue: "URLs" })}</label>
      <p className="mode-editor__help">
        {t("refine.writeRules.editor.urlsHelp", { defaultValue: "Optional. Use `*` as a wildcard. Skip `https://`." })}
      </p>
      <div className="mode-editor__url-row">
        <TextInput
          id="mode-editor-urls"
          value={text}
          disabled={blocked}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== "Enter") return;
            e.preventDefault();
            add(text);
          }}
        />
        <IconButton
          aria-label={t("refine.writeRules.editor.addUrl", { defaultValue: "Add URL pattern" })}
          disabled={blocked}
          onClick={() => add(text)}
        >
          <Plus size={14} aria-hidden="true" />
        </IconButton>
      </div>
      {blocked && (
        <p className="mode-editor__help">
          {t("refine.writeRules.editor.urlsBlocked", {
            defaultValue: "Remove the non-browser app before adding URL filters.",
          })}
        </p>
      )}
      {problem && (
        <p role="alert" className="mode-editor__error">
          {problem}
        </p>
      )}
      <div className="mode-editor__chips">
        {patterns.length === 0 && (
          <span className="mode-chip mode-chip--muted">
            {t("refine.writeRules.editor.noUrl", { defaultValue: "No URL constraint" })}
          </span>
        )}
        {patterns.map((pattern) => (
          <span key={pattern} className="mode-chip">
            {pattern}
            <IconButton
              aria-label={t("refine.writeRules.editor.removeUrl", { defaultValue: "Remove URL pattern" })}
              onClick={() => onChange(patterns.filter((p) => p !== pattern))}
            >
              <X size={12} aria-hidden="true" />
            </IconButton>
          </span>
        ))}
      </div>
      <div className="mode-editor__chips">
        {EXAMPLE_PATTERNS.map((example) => (
          <button
            key={example}
            type="button"
            className="mode-chip mode-chip--example"
            disabled={blocked || patterns.includes(example)}
            onClick={() => add(example)}
          >
            {example}
          </button>
        ))}
      </div>
    </div>
  );
}

const asOption = (value: OverrideValue | null) => (value === null ? null : String(value));

function Overrides({
  overrides,
  sources,
  onChange,
}: {
  overrides: WriteRuleOverrides;
  sources: OverrideSources;
  onChange: (o: WriteRuleOverrides) => void;
}) {
  const { t } = useTranslation();
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirmReset, setConfirmReset] = useState(false);
  const [removing, setRemoving] = useState<OverrideKey | null>(null);
  const isSet = (key: OverrideKey) => overrides[key] !== null && overrides[key] !== undefined;
  const setSpecs = OVERRIDE_SPECS.filter((s) => isSet(s.key));
  const offered = OVERRIDE_SPECS.filter((s) => !isSet(s.key) && s.inMenu !== false);
  return (
    <section className="mode-editor__section">
      <h4>
        {t("refine.writeRules.editor.overridesHeading", { defaultValue: "What it changes" })}{" "}
        <span className="mode-editor__count">{setSpecs.length}</span>
      </h4>
      <p className="mode-editor__help">
        {t("refine.writeRules.editor.overridesDescription", {
          defaultValue: "Only the settings you add here are overridden — everything else keeps your global setting.",
        })}
      </p>
      {setSpecs.length === 0 && (
        <p className="mode-editor__empty">
          {t("refine.writeRules.editor.noOverrides", {
            defaultValue: "This profile uses your global settings. Add an override below to change behavior here.",
          })}
        </p>
      )}
      {setSpecs.map((spec) => {
        const options = spec.options(sources);
        return (
          <div key={spec.key} className="mode-override" data-override={spec.key}>
            <div className="mode-override__text">
              <strong>{t(`refine.writeRules.overrides.${spec.key}.label`, { defaultValue: spec.label })}</strong>
              <span className="mode-override__group">
                {t(`refine.writeRules.overrideGroups.${spec.group}`, { defaultValue: GROUP_NAMES[spec.group] })}
              </span>
              {spec.description && (
                <span className="mode-override__description">
                  {t(`refine.writeRules.overrides.${spec.key}.description`, { defaultValue: spec.description })}
                </span>
              )}
            </div>
            <Dropdown
              ariaLabel={spec.label}
              selectedValue={asOption(overrides[spec.key] as OverrideValue | null)}
              options={options.map((o) => ({ value: String(o.value), label: o.label }))}
              onSelect={(value) => {
                const option = options.find((o) => String(o.value) === value);
                if (option) onChange(setOverride(overrides, spec.key, option.value));
              }}
            />
            {removing === spec.key ? (
              <InlineConfirm
                className="mode-override__confirm"
                keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
                confirmLabel={t("refine.writeRules.editor.confirmRemoveOverride", {
                  defaultValue: "Confirm remove override",
                })}
                onKeep={() => setRemoving(null)}
                onConfirm={() => onChange({ ...overrides, [spec.key]: null })}
              />
            ) : (
              <IconButton
                aria-label={t("refine.writeRules.editor.removeOverride", { defaultValue: "Remove override" })}
                onClick={() => setRemoving(spec.key)}
              >
                <X size={12} aria-hidden="true" />
              </IconButton>
            )}
            {spec.key === "tone_id" && (
              <CustomTone tones={sources.tones} onCreated={(id) => onChange(setOverride(overrides, "tone_id", id))} />
            )}
          </div>
        );
      })}
      <div className="mode-editor__override-actions">
        <ActionButton variant="outline" size="sm" aria-expanded={menuOpen} onClick={() => setMenuOpen((o) => !o)}>
          {t("refine.writeRules.editor.addOverride", { defaultValue: "Add override" })}
        </ActionButton>
        {setSpecs.length > 0 &&
          (confirmReset ? (
            <InlineConfirm
              className="mode-override__confirm"
              label={t("refine.writeRules.editor.resetAllConfirm", { defaultValue: "Reset every override?" })}
              keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
              confirmLabel={t("refine.writeRules.editor.resetAllConfirm", { defaultValue: "Reset every override?" })}
              onKeep={() => setConfirmReset(false)}
              onConfirm={() =>
                onChange(
                  Object.fromEntries(Object.keys(overrides).map((k) => [k, null])) as unknown as WriteRuleOverrides,
                )
              }
            />
          ) : (
            <ActionButton variant="secondary" size="sm" onClick={() => setConfirmReset(true)}>
              {t("refine.writeRules.editor.resetAll", { defaultValue: "Reset all" })}
            </ActionButton>
          ))}
      </div>
      {menuOpen && (
        <div className="mode-editor__menu" role="menu">
          {offered.length === 0 && (
            <p>{t("refine.writeRules.editor.allSet", { defaultValue: "Every available override is set." })}</p>
          )}
          {(["speech", "refine", "output"] as const).map((group) => {
            const items = offered.filter((s) => s.group === group);
            if (items.length === 0) return null;
            return (
              <div key={group} role="group" aria-label={GROUP_NAMES[group]}>
                <span className="mode-editor__menu-group">
                  {t(`refine.writeRules.overrideGroups.${group}`, { defaultValue: GROUP_NAMES[group] })}
                </span>
                {items.map((spec) => {
                  const value = valueWhenAdded(spec, sources);
                  return (
                    <button
                      key={spec.key}
                      type="button"
                      role="menuitem"
                      disabled={value === null}
                      onClick={() => {
                        if (value === null) return;
                        onChange(setOverride(overrides, spec.key, value));
                        setMenuOpen(false);
                      }}
                    >
                      {t(`refine.writeRules.overrides.${spec.key}.label`, { defaultValue: spec.label })}
                      {value === null && <span className="mode-editor__na"> n/a</span>}
                    </button>
                  );
                })}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}

function CustomTone({ tones, onCreated }: { tones: readonly ToneDefinition[]; onCreated: (id: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [label, setLabel] = useState("");
  const [instruction, setInstruction] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!open) {
    return (
      <ActionButton variant="outline" size="sm" onClick={() => setOpen(true)}>
        {t("refine.writeRules.editor.createTone", { defaultValue: "Create custom tone" })}
      </ActionButton>
    );
  }
  const save = async () => {
    setSaving(true);
    setError(null);
    const id = customToneId(label, tones);
    try {
      const result = await commands.updateToneDefinitions([
        ...tones,
        { id, label: label.trim(), instruction: instruction.trim() },
      ]);
      if (result.status === "error") throw new Error(String(result.error));
      await settingsStore().refreshSettings();
      onCreated(id);
      setOpen(false);
    } catch (thrown) {
      setError(
        thrown instanceof Error && thrown.message
          ? thrown.message
          : t("refine.writeRules.editor.toneFailed", { defaultValue: "Couldn't create tone." }),
      );
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="mode-tone">
      <TextInput
        aria-label={t("refine.writeRules.editor.toneName", { defaultValue: "Tone name" })}
        placeholder="Founder voice"
        value={label}
        onChange={(e) => setLabel(e.target.value)}
      />
      <TextInput
        aria-label={t("refine.writeRules.editor.toneInstruction", { defaultValue: "Instruction" })}
        placeholder="Rewrite in a warm, concise voice. Preserve technical terms and avoid hype."
        value={instruction}
        onChange={(e) => setInstruction(e.target.value)}
      />
      {error && (
        <p role="alert" className="mode-editor__error">
          {error}
        </p>
      )}
      <ActionButton variant="secondary" size="sm" onClick={() => setOpen(false)}>
        {t("common.cancel", { defaultValue: "Cancel" })}
      </ActionButton>
      <ActionButton size="sm" disabled={saving || !label.trim() || !instruction.trim()} onClick={() => void save()}>
        {saving
          ? t("refine.writeRules.editor.savingTone", { defaultValue: "Saving..." })
          : t("refine.writeRules.editor.saveTone", { defaultValue: "Save tone" })}
      </ActionButton>
    </div>
  );
}
