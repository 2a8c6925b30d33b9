// Dictation Modes: rules that change settings per application or website.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Globe, Pencil, Plus, Trash2 } from "lucide-react";
import type { WriteRule } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { InlineConfirm } from "../components/InlineConfirm";
import { SegmentedControl } from "../components/SegmentedControl";
import { EmptyState } from "../components/SmallParts";
import { settingsStore, useSettingsKeys } from "../stores/useSettings";
import { AppMonogram } from "../utils/AppMonogram";
import { DictationModeEditor } from "./DictationModeEditor";
import { ModePreviewDialog, SAMPLE_DICTATION } from "./ModePreviewDialog";
import type { OverrideSources } from "./overrideOptions";
import { useDictationModes } from "./useDictationModes";
import {
  changesText,
  groupChips,
  groupDescription,
  groupRules,
  groupTitle,
  newRule,
  summaryItems,
  tileLabel,
  type Lookups,
  type RuleGroup,
} from "./writeRules";
import "./refine.css";

const TILES_SHOWN = 5;

const CAPABILITIES = [
  ["matchContext", "Match context", "App rules", "Use different behavior in Mail, Slack, browsers, or any app."],
  ["cleanupLevel", "Cleanup level", "Raw-High", "Choose how much Wim Dax can edit each matched dictation."],
  ["toneAndPrompt", "Tone & prompt", "Tone styles", "Apply a writing voice or custom cleanup prompt per mode."],
  ["modelAndOutput", "Model & output", "Mode engine", "Override the STT model, paste method, or auto-submit per mode."],
] as const;

const randomId = () => crypto.randomUUID();

export function DictationModesSection() {
  const { t } = useTranslation();
  const [view, setView] = useState<"grouped" | "individual">("grouped");
  const [editing, setEditing] = useState<{ rule: WriteRule; isNew: boolean } | null>(null);
  const [previewing, setPreviewing] = useState<WriteRule | null>(null);
  const [sample, setSample] = useState(SAMPLE_DICTATION);
  const { rules, apps, models, activeRuleId, reloadRules, askAgain } = useDictationModes(editing !== null);
  const { tone_definitions: tones, post_process_prompts: prompts } = useSettingsKeys([
    "tone_definitions",
    "post_process_prompts",
  ]);
  const sources: OverrideSources = useMemo(
    () => ({ models, tones: tones ?? [], prompts: prompts ?? [] }),
    [models, tones, prompts],
  );
  const appName = (id: string) => apps.find((a) => a.bundle_id.toLowerCase() === id.toLowerCase())?.name ?? id;
  const lookups: Lookups = { ...sources, appName };

  const remove = async (rule: WriteRule) => {
    try {
      const result = await commands.deleteWriteRule(rule.id);
      if (result.status === "error") return console.error("Failed to delete write rule:", result.error);
      await Promise.all([reloadRules(), settingsStore().refreshSettings()]);
    } catch (error) {
      console.error("Failed to delete write rule:", error);
    }
  };
  const saved = async () => {
    setEditing(null);
    await Promise.all([reloadRules(), settingsStore().refreshSettings()]);
    askAgain();
  };
  const open = (rule: WriteRule) => setEditing({ rule, isNew: false });
  const create = () => setEditing({ rule: newRule(randomId()), isNew: true });

  return (
    <div className="settings-section dictation-modes">
      <div
        className="dictation-modes__capabilities"
        role="list"
        aria-label={t("refine.writeRules.capabilities.label", { defaultValue: "Dictation Mode capabilities" })}
      >
        {CAPABILITIES.map(([id, title, value, detail]) => (
          <div key={id} role="listitem" className="dictation-modes__capability">
            <span>{t(`refine.writeRules.capabilities.${id}.title`, { defaultValue: title })}</span>
            <strong>{t(`refine.writeRules.capabilities.${id}.value`, { defaultValue: value })}</strong>
            <p>{t(`refine.writeRules.capabilities.${id}.detail`, { defaultValue: detail })}</p>
          </div>
        ))}
      </div>
      <div className="dictation-modes__toolbar">
        <SegmentedControl
          ariaLabel={t("refine.writeRules.view.label", { defaultValue: "Dictation Modes view" })}
          value={view}
          onChange={(v) => setView(v as "grouped" | "individual")}
          items={[
            { value: "grouped", label: t("refine.writeRules.view.grouped", { defaultValue: "Modes" }) },
            { value: "individual", label: t("refine.writeRules.view.individual", { defaultValue: "Apps & Sites" }) },
          ]}
        />
        <ActionButton size="sm" onClick={create}>
          <Plus size={14} aria-hidden="true" /> {t("refine.writeRules.newRule", { defaultValue: "New mode" })}
        </ActionButton>
      </div>
      {rules.length === 0 ? (
        <EmptyState
          title={t("settings.styles.empty", { defaultValue: "No Dictation Modes yet." })}
          description={t("settings.styles.emptyDescription", {
            defaultValue:
              "Create a mode to switch tone, engine, or output behavior automatically based on the app or website you're dictating into.",
          })}
          example={t("settings.styles.emptyExample", {
            defaultValue: "For example, keep Slack casual while Mail and docs use a cleaner professional style.",
          })}
          action={
            <ActionButton size="sm" onClick={create}>
              {t("settings.styles.createFirstProfile", { defaultValue: "Create your first mode" })}
            </ActionButton>
          }
        />
      ) : view === "grouped" ? (
        <div className="dictation-modes__groups">
          {groupRules(rules).map((group) => (
            <GroupCard
              key={group.key}
              group={group}
              lookups={lookups}
              activeRuleId={activeRuleId}
              onOpen={open}
              onDelete={remove}
              onPreview={setPreviewing}
            />
          ))}
        </div>
      ) : (
        <div className="dictation-modes__tiles">
          {[...rules]
            .sort((a, b) => a.name.localeCompare(b.name))
            .map((rule) => (
              <RuleTile
                key={rule.id}
                rule={rule}
                lookups={lookups}
                active={rule.id === activeRuleId}
                onOpen={open}
                onDelete={remove}
              />
            ))}
        </div>
      )}
      {editing && (
        <DictationModeEditor
          rule={editing.rule}
          isNew={editing.isNew}
          apps={apps}
          sources={sources}
          onClose={() => setEditing(null)}
          onSaved={() => void saved()}
        />
      )}
      {previewing && (
        <ModePreviewDialog
          rule={previewing}
          appName={appName}
          sample={sample}
          onSample={setSample}
          onClose={() => setPreviewing(null)}
        />
      )}
    </div>
  );
}

interface GroupProps {
  group: RuleGroup;
  lookups: Lookups;
  activeRuleId: string | null;
  onOpen: (rule: WriteRule) => void;
  onDelete: (rule: WriteRule) => void;
  onPreview: (rule: WriteRule) => void;
}

function GroupCard({ group, lookups, activeRuleId, onOpen, onDelete, onPreview }: GroupProps) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const active = group.rules.find((r) => r.id === activeRuleId);
  const chips = groupChips(group, lookups.appName);
  const shown = expanded ? group.rules : group.rules.slice(0, TILES_SHOWN);
  const hidden = group.rules.length - TILES_SHOWN;
  return (
    <article className={active ? "mode-group mode-group--active" : "mode-group"} data-testid="mode-group">
      <header className="mode-group__header">
        <h3 className="mode-group__title">{groupTitle(group, lookups)}</h3>
        {active && (
          <span className="mode-group__active">
            {t("refine.writeRules.row.activeNow", { defaultValue: "Active now" })}
          </span>
        )}
      </header>
      <p className="mode-group__description">{groupDescription(group, lookups)}</p>
      {chips.length > 0 && (
        <div className="mode-editor__chips">
          {chips.map((chip) => (
            <span key={chip} className="mode-chip">
              {chip}
            </span>
          ))}
        </div>
      )}
      <div className="mode-group__tiles">
        {shown.map((rule) => {
          const label = tileLabel(rule, lookups.appName);
          return confirming === rule.id ? (
            <InlineConfirm
              key={rule.id}
              className="mode-group__confirm"
              label={t("refine.writeRules.row.confirmDeleteProfile", { defaultValue: "Delete {{label}}?", label })}
              keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
              confirmLabel={t("refine.writeRules.row.confirmDeleteProfile", {
                defaultValue: "Delete {{label}}?",
                label,
              })}
              onKeep={() => setConfirming(null)}
              onConfirm={() => onDelete(rule)}
            />
          ) : (
            <span key={rule.id} className="mode-tile">
              <button type="button" className="mode-tile__open" onClick={() => onOpen(rule)}>
                <AppMonogram
                  name={rule.matchers.bundle_ids[0] ? lookups.appName(rule.matchers.bundle_ids[0]) : label}
                  bundleId={rule.matchers.bundle_ids[0] ?? rule.id}
                  size="sm"
                />
                {label}
              </button>
              <IconButton
                tone="danger"
                aria-label={t("refine.writeRules.row.delete", { defaultValue: "Delete {{label}}", label })}
                onClick={() => setConfirming(rule.id)}
              >
                <Trash2 size={12} aria-hidden="true" />
              </IconButton>
            </span>
          );
        })}
        {hidden > 0 && (
          <button type="button" className="mode-tile mode-tile--more" onClick={() => setExpanded((e) => !e)}>
            {expanded
              ? t("refine.writeRules.row.showFewer", { defaultValue: "Show fewer" })
              : t("refine.writeRules.row.showMore", { defaultValue: "Show {{count}} more profiles", count: hidden })}
          </button>
        )}
      </div>
      {changesText(group.overrides) && (
        <ActionButton variant="outline" size="sm" onClick={() => onPreview(active ?? group.rules[0])}>
          {t("refine.writeRules.row.tryMode", { defaultValue: "Preview mode" })}
        </ActionButton>
      )}
    </article>
  );
}

function RuleTile({
  rule,
  lookups,
  active,
  onOpen,
  onDelete,
}: {
  rule: WriteRule;
  lookups: Lookups;
  active: boolean;
  onOpen: (r: WriteRule) => void;
  onDelete: (r: WriteRule) => void;
}) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const { bundle_ids: apps, url_patterns: patterns } = rule.matchers;
  const o = rule.overrides;
  const summary = [
    ...summaryItems(
      {
        ...o,
        stt_model_id: patterns.length > 0 && changesText(o) ? null : o.stt_model_id,
        stt_language: null,
        translate_to_english: null,
        auto_submit: null,
        append_trailing_space: null,
        mute_while_recording: null,
      },
      lookups,
    ),
  ];
  const chips = [
    ...(patterns.length > 0 && apps.length === 0 ? ["All browsers"] : []),
    ...apps.map(lookups.appName),
    ...patterns,
  ];
  const title =
    patterns.length > 0 || apps.length !== 1
      ? apps.length > 1 && patterns.length === 0
        ? t("refine.writeRules.row.multipleApps", { defaultValue: "{{count}} apps", count: apps.length })
        : tileLabel(rule, lookups.appName)
      : lookups.appName(apps[0]);
  return (
    <article
      className={["mode-rule", !rule.enabled && "mode-rule--disabled", active && "mode-group--active"]
        .filter(Boolean)
        .join(" ")}
      data-testid="mode-rule"
    >
      <span className="mode-rule__icon">
        {apps.length === 1 ? (
          <AppMonogram name={lookups.appName(apps[0])} bundleId={apps[0]} />
        ) : patterns.length > 0 ? (
          <Globe size={24} aria-hidden="true" />
        ) : (
          <span className="mode-rule__mark" />
        )}
      </span>
      <strong className="mode-rule__title">{title}</strong>
      <span className="mode-rule__name">{rule.name}</span>
      <span className="mode-rule__summary">
        {summary.length
          ? summary.join(" · ")
          : t("refine.writeRules.row.inheritsGlobal", { defaultValue: "Inherits global settings" })}
      </span>
      <div className="mode-editor__chips">
        {chips.map((chip) => (
          <span key={chip} className="mode-chip">
            {chip}
          </span>
        ))}
      </div>
      {!rule.enabled && (
        <span className="mode-rule__disabled">{t("refine.writeRules.row.disabled", { defaultValue: "Disabled" })}</span>
      )}
      {active && (
        <span className="mode-group__active">
          {t("refine.writeRules.row.activeNow", { defaultValue: "Active now" })}
        </span>
      )}
      <span className="mode-rule__actions">
        <IconButton
          aria-label={t("refine.writeRules.row.edit", { defaultValue: "Edit {{name}}", name: rule.name })}
          onClick={() => onOpen(rule)}
        >
          <Pencil size={12} aria-hidden="true" />
        </IconButton>
        {confirming ? (
          <InlineConfirm
            className="mode-group__confirm"
            keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
            confirmLabel={t("refine.writeRules.row.confirmDeleteProfile", {
              defaultValue: "Delete {{label}}?",
              label: rule.name,
            })}
            onKeep={() => setConfirming(false)}
            onConfirm={() => onDelete(rule)}
          />
        ) : (
          <IconButton
            tone="danger"
            aria-label={t("refine.writeRules.row.delete", { defaultValue: "Delete {{label}}", label: rule.name })}
            onClick={() => setConfirming(true)}
          >
            <Trash2 size={12} aria-hidden="true" />
          </IconButton>
        )}
      </span>
    </article>
  );
}

/** The section under the name the detail view and the Refine page know it by. */
export const RefineProfilesSection = DictationModesSection;
