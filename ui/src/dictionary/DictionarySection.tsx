// The personal dictionary: spoken forms mapped to written forms, and the corrections learned from
// edits after a paste until they graduate into it.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { Check, Trash2, Undo2, Upload, X } from "lucide-react";
import type { InstalledApp, StoredCorrection } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { openFileDialog } from "../components/nativeDialogs";
import { SearchToggle } from "../components/SearchToggle";
import { SegmentedControl } from "../components/SegmentedControl";
import { EmptyState, TextInput } from "../components/SmallParts";
import { Toggle } from "../components/Toggle";
import { usePressOutside } from "../components/usePressOutside";
import { useShellEvent } from "../lib/useShellEvent";
import { AppMonogram } from "../utils/AppMonogram";
import { appDisplayName } from "../utils/appNames";
import { cachedInstalledApps, refreshInstalledApps } from "../utils/installedApps";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import {
  cleanBundleIds,
  groupCorrections,
  importMessage,
  learningBanner,
  matchesSearch,
  sameBundle,
  sourceChip,
  statusChip,
  viewOf,
  type CorrectionGroup,
  type DictionaryView,
} from "./dictionaryRules";
import "./dictionary.css";

type T = ReturnType<typeof useTranslation>["t"];
type Envelope = { status: "ok"; data: unknown } | { status: "error"; error: unknown };

const DICTIONARY_EXTENSIONS = ["json", "csv", "tsv", "tab", "txt", "dic", "plist"];
const APP_MATCHES = 6;
const K = "settings.corrections.dictionary";

// Row-level failures are only logged; the list stays as it was until the next reload.
async function attempt(call: () => Promise<Envelope>, failure: string): Promise<boolean> {
  try {
    const result = await call();
    if (result.status === "error") throw new Error(String(result.error));
    return true;
  } catch (error) {
    console.error(failure, error);
    return false;
  }
}

/** `call` for each member in turn; the first failure stops the rest. */
function each(
  members: StoredCorrection[],
  call: (member: StoredCorrection) => Promise<Envelope>,
  failure: string,
): Promise<boolean> {
  return attempt(async () => {
    for (const member of members) {
      const result = await call(member);
      if (result.status === "error") return result;
    }
    return { status: "ok", data: null };
  }, failure);
}

const knownName = (apps: InstalledApp[], id: string) =>
  apps.find((app) => sameBundle(app.bundle_id, id))?.name ?? appDisplayName(id);

const errorText = (error: unknown) => (error instanceof Error ? error.message : "");

function useCorrections() {
  const [corrections, setCorrections] = useState<StoredCorrection[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const load = useCallback(async () => {
    try {
      const result = await commands.getCorrections();
      if (result.status === "error") throw new Error(String(result.error));
      setCorrections(result.data);
      setLoadError(null);
    } catch (error) {
      setLoadError(`Could not load corrections: ${errorText(error) || String(error)}`);
    }
    setLoading(false);
  }, []);
  useEffect(() => void load(), [load]);
  useShellEvent("corrections-updated", () => void load());
  useRefreshOnFocus(() => void load());
  return { corrections, setCorrections, loading, loadError, load };
}

interface RowContext {
  view: DictionaryView;
  reload: () => Promise<void>;
  showDictionary: () => void;
  removeLocally: (ids: number[]) => void;
  setDisabledLocally: (ids: number[], bundleIds: string[]) => void;
  knownApps: InstalledApp[];
  addKnownApp: (app: InstalledApp) => void;
  t: T;
}

function OriginalChip({
  member,
  group,
  context,
}: {
  member: StoredCorrection;
  group: CorrectionGroup;
  context: RowContext;
}) {
  const { t, reload } = context;
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(member.original);
  const [confirming, setConfirming] = useState(false);
  const status = statusChip(member);
  const source = sourceChip(member);
  const commit = async () => {
    setEditing(false);
    const next = text.trim();
    if (!next || next === member.original) return setText(member.original);
    if (
      await attempt(
        () => commands.updateCorrection(member.id, next, group.corrected),
        "Failed to update original phrase:",
      )
    )
      await reload();
  };
  const values = { original: member.original, corrected: group.corrected };
  return (
    <li className="dictionary-chip">
      {editing ? (
        <input
          className="dictionary-chip__field"
          aria-label={t(`${K}.original`, { defaultValue: "Original" })}
          value={text}
          autoFocus
          onFocus={(event) => event.currentTarget.select()}
          style={{ width: `${Math.max(3, text.length) + 2}ch` }}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") event.currentTarget.blur();
            if (event.key === "Escape") {
              setText(member.original);
              setEditing(false);
            }
          }}
          onBlur={() => void commit()}
        />
      ) : (
        <button
          type="button"
          className="dictionary-chip__original"
          title={member.source_app ?? undefined}
          onClick={() => setEditing(true)}
        >
          {member.original}
        </button>
      )}
      <span className={`dictionary-status dictionary-status--${status.tone}`} title={status.tooltip}>
        {status.text}
      </span>
      <span className="dictionary-source" title={source.tooltip}>
        {source.text}
      </span>
      {!member.user_approved && (
        <IconButton
          aria-label={t(`${K}.approve`, {
            defaultValue: "Approve correction {{original}} to {{corrected}}",
            ...values,
          })}
          title={t(`${K}.approveTooltip`, { defaultValue: "Approve and always apply" })}
          onClick={async () => {
            if (
              !(await attempt(
                () => commands.addManualCorrection(member.original, group.corrected, member.exact_only ?? false),
                "Failed to approve correction:",
              ))
            )
              return;
            context.showDictionary();
            await reload();
          }}
        >
          <Check size={14} aria-hidden="true" />
        </IconButton>
      )}
      {member.is_active && (
        <IconButton
          aria-label={t(`${K}.undo`, { defaultValue: "Undo correction from {{original}} to {{corrected}}", ...values })}
          title={t(`${K}.undoTooltip`, { defaultValue: "Undo / disable" })}
          onClick={async () => {
            if (await attempt(() => commands.toggleCorrection(member.id, false), "Failed to disable correction:"))
              await reload();
          }}
        >
          <Undo2 size={14} aria-hidden="true" />
        </IconButton>
      )}
      {confirming ? (
        <>
          <IconButton
            tone="danger"
            aria-label={t(`${K}.deleteOriginal`, { defaultValue: "Delete original phrase" })}
            onClick={async () => {
              if (await attempt(() => commands.deleteCorrection(member.id), "Failed to delete original phrase:"))
                context.removeLocally([member.id]);
            }}
          >
            <Check size={14} aria-hidden="true" />
          </IconButton>
          <IconButton aria-label={t("common.cancel", { defaultValue: "Cancel" })} onClick={() => setConfirming(false)}>
            <X size={14} aria-hidden="true" />
          </IconButton>
        </>
      ) : (
        <IconButton
          aria-label={t(`${K}.deleteOriginal`, { defaultValue: "Delete original phrase" })}
          onClick={() => setConfirming(true)}
        >
          <Trash2 size={14} aria-hidden="true" />
        </IconButton>
      )}
    </li>
  );
}

function OriginalsPopover({
  group,
  context,
  onClose,
}: {
  group: CorrectionGroup;
  context: RowContext;
  onClose: () => void;
}) {
  const { t } = context;
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const submit = async () => {
    const original = text.trim();
    if (!original) return setAdding(false);
    if (
      !(await attempt(
        () => commands.addManualCorrection(original, group.corrected, false),
        "Failed to add original phrase:",
      ))
    )
      return;
    setText("");
    context.showDictionary();
    await context.reload();
  };
  return (
    <div
      className="dictionary-popover"
      role="dialog"
      aria-label={t(`${K}.originalPhrases`, { defaultValue: "Original phrases" })}
    >
      <div className="dictionary-popover__head">
        <h4>{t(`${K}.original`, { defaultValue: "Original" })}</h4>
        <ActionButton variant="secondary" size="sm" onClick={onClose}>
          {t("common.close", { defaultValue: "Close" })}
        </ActionButton>
      </div>
      <ul className="dictionary-chips">
        {group.members.map((member) => (
          <OriginalChip key={member.id} member={member} group={group} context={context} />
        ))}
      </ul>
      {adding ? (
        <TextInput
          autoFocus
          placeholder={t(`${K}.add`, { defaultValue: "Add" })}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") void submit();
            if (event.key === "Escape") setAdding(false);
          }}
          onBlur={() => !text.trim() && setAdding(false)}
        />
      ) : (
        <ActionButton variant="secondary" size="sm" onClick={() => setAdding(true)}>
          {t(`${K}.add`, { defaultValue: "Add" })}
        </ActionButton>
      )}
    </div>
  );
}

function DisablePopover({
  group,
  context,
  onClose,
}: {
  group: CorrectionGroup;
  context: RowContext;
  onClose: () => void;
}) {
  const { t } = context;
  const [query, setQuery] = useState("");
  const setApps = async (bundleIds: string[]) => {
    const cleaned = cleanBundleIds(bundleIds);
    if (
      await each(
        group.members,
        (member) => commands.setCorrectionDisabledApps(member.id, cleaned),
        "Failed to update disabled apps:",
      )
    ) {
      context.setDisabledLocally(
        group.members.map((member) => member.id),
        cleaned,
      );
    }
  };
  const addCurrent = async () => {
    try {
      const result = await commands.getFrontmostAppForExclusion();
      if (result.status === "error" || !result.data)
        throw new Error(result.status === "error" ? String(result.error) : "no app");
      const bundle = result.data.bundle_id.trim();
      if (!bundle) return;
      context.addKnownApp({ bundle_id: bundle, name: result.data.localized_name || appDisplayName(bundle) });
      await setApps([...group.disabledApps, bundle]);
    } catch (error) {
      console.error("Failed to add current app exclusion:", error);
    }
  };
  const wanted = query.trim().toLowerCase();
  const matches = wanted
    ? context.knownApps
        .filter(
          (app) =>
            (app.name.toLowerCase().includes(wanted) || app.bundle_id.toLowerCase().includes(wanted)) &&
            !group.disabledApps.some((id) => sameBundle(id, app.bundle_id)),
        )
        .slice(0, APP_MATCHES)
    : [];
  const nameOf = (id: string) => knownName(context.knownApps, id);
  return (
    <div
      className="dictionary-popover"
      role="dialog"
      aria-label={t(`${K}.disableOptions`, { defaultValue: "Disable options" })}
    >
      <div className="dictionary-popover__head">
        <h4>{t(`${K}.disableOptions`, { defaultValue: "Disable options" })}</h4>
        <ActionButton variant="secondary" size="sm" onClick={onClose}>
          {t("common.close", { defaultValue: "Close" })}
        </ActionButton>
      </div>
      <ActionButton
        variant="secondary"
        size="sm"
        onClick={async () => {
          if (
            await each(
              group.members,
              (member) => commands.toggleCorrection(member.id, !group.allActive),
              "Failed to toggle group:",
            )
          )
            await context.reload();
        }}
      >
        {group.allActive
          ? t(`${K}.disableEverywhere`, { defaultValue: "Disable everywhere" })
          : t(`${K}.enableEverywhere`, { defaultValue: "Enable everywhere" })}
      </ActionButton>
      <ActionButton variant="secondary" size="sm" onClick={() => void addCurrent()}>
        {t(`${K}.disableCurrentApp`, { defaultValue: "Disable in current app" })}
      </ActionButton>
      <TextInput
        aria-label={t(`${K}.searchApps`, { defaultValue: "Search apps" })}
        placeholder={t(`${K}.searchApps`, { defaultValue: "Search apps" })}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {matches.length > 0 && (
        <ul className="dictionary-apps">
          {matches.map((app) => (
            <li key={app.bundle_id}>
              <button type="button" onClick={() => void setApps([...group.disabledApps, app.bundle_id])}>
                {app.name}
              </button>
            </li>
          ))}
        </ul>
      )}
      {group.disabledApps.length === 0 ? (
        <p className="dictionary-note">
          {t(`${K}.noAppDisables`, { defaultValue: "No app-specific disables for this correction." })}
        </p>
      ) : (
        <ul className="dictionary-chips">
          {group.disabledApps.map((id) => (
            <li key={id} className="dictionary-chip">
              <AppMonogram name={nameOf(id)} bundleId={id} size="sm" />
              <span>{nameOf(id)}</span>
              <IconButton
                aria-label={t("common.remove", { defaultValue: "Remove" })}
                onClick={() => void setApps(group.disabledApps.filter((other) => other !== id))}
              >
                <X size={14} aria-hidden="true" />
              </IconButton>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** A learned group's row says what it replaces and where each of its members was seen. */
function LearnedFrom({ group }: { group: CorrectionGroup }) {
  return (
    <span className="dictionary-row__from">
      {group.members.map((member) => (
        <span key={member.id} className="dictionary-row__original">
          {member.original}
        </span>
      ))}
      <span aria-hidden="true">→</span>
    </span>
  );
}

function LearnedWhere({ group, context }: { group: CorrectionGroup; context: RowContext }) {
  const places = group.members.map((member) => {
    const source = sourceChip(member);
    const app = member.source_app ? knownName(context.knownApps, member.source_app) : null;
    return { text: app ? `${source.text} · ${app}` : source.text, source };
  });
  const unique = places.filter((place, at) => places.findIndex((other) => other.text === place.text) === at);
  return (
    <>
      {unique.map((place) => (
        <span key={place.text} className="dictionary-source" title={place.source.tooltip}>
          {place.text}
        </span>
      ))}
    </>
  );
}

function GroupRow({ group, context }: { group: CorrectionGroup; context: RowContext }) {
  const { t } = context;
  const [written, setWritten] = useState(group.corrected);
  const [popover, setPopover] = useState<"originals" | "disable" | null>(null);
  const [confirming, setConfirming] = useState(false);
  const row = useRef<HTMLLIElement>(null);
  usePressOutside(popover !== null, [row], () => setPopover(null));
  useEffect(() => setWritten(group.corrected), [group.corrected]);

  const commitWritten = async () => {
    const next = written.trim();
    if (!next || next === group.corrected) return setWritten(group.corrected);
    if (
      await each(
        group.members,
        (member) => commands.updateCorrection(member.id, member.original, next),
        "Failed to update corrected text:",
      )
    )
      await context.reload();
  };
  const remove = async () => {
    const ok = await each(group.members, (member) => commands.deleteCorrection(member.id), "Failed to delete group:");
    setConfirming(false);
    setPopover(null);
    if (ok) context.removeLocally(group.members.map((member) => member.id));
  };
  const pinned = popover !== null || confirming;
  const learned = context.view === "corrections";
  const keepDisable = !group.allActive || group.disabledApps.length > 0;
  return (
    <li
      ref={row}
      className={`dictionary-row${group.allActive ? "" : " dictionary-row--inactive"}${pinned ? " dictionary-row--pinned" : ""}`}
      data-group={group.key}
    >
      {learned && <LearnedFrom group={group} />}
      <input
        className="dictionary-row__written"
        aria-label={t(`${K}.corrected`, { defaultValue: "Corrected" })}
        value={written}
        onChange={(event) => setWritten(event.target.value)}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => event.key === "Enter" && event.currentTarget.blur()}
        onBlur={() => void commitWritten()}
      />
      {learned && <LearnedWhere group={group} context={context} />}
      <span className="dictionary-row__actions">
        <ActionButton
          variant="secondary"
          size="sm"
          aria-label={t(`${K}.showOriginals`, {
            defaultValue: "Show {{count}} original phrases",
            count: group.members.length,
          })}
          onClick={() => setPopover(popover === "originals" ? null : "originals")}
        >
          {group.members.map((member) => member.original).join(", ")}
        </ActionButton>
        <ActionButton
          variant="secondary"
          size="sm"
          className={keepDisable ? "dictionary-row__keep" : undefined}
          aria-label={t(`${K}.disableMenu`, { defaultValue: "Correction disable options" })}
          onClick={() => setPopover(popover === "disable" ? null : "disable")}
        >
          {group.allActive ? t(`${K}.on`, { defaultValue: "On" }) : t(`${K}.off`, { defaultValue: "Off" })}
        </ActionButton>
        {confirming ? (
          <>
            <ActionButton variant="danger" size="sm" onClick={() => void remove()}>
              {t("common.delete", { defaultValue: "Delete" })}
            </ActionButton>
            <ActionButton variant="secondary" size="sm" onClick={() => setConfirming(false)}>
              {t("common.cancel", { defaultValue: "Cancel" })}
            </ActionButton>
          </>
        ) : (
          <ActionButton variant="secondary" size="sm" onClick={() => setConfirming(true)}>
            {t("common.delete", { defaultValue: "Delete" })}
          </ActionButton>
        )}
      </span>
      {popover === "originals" && <OriginalsPopover group={group} context={context} onClose={() => setPopover(null)} />}
      {popover === "disable" && <DisablePopover group={group} context={context} onClose={() => setPopover(null)} />}
    </li>
  );
}

function AddDialog({ onClose, onAdded, t }: { onClose: () => void; onAdded: () => void; t: T }) {
  const [spoken, setSpoken] = useState("");
  const [written, setWritten] = useState("");
  const [exact, setExact] = useState(false);
  const add = async () => {
    if (
      await attempt(
        () => commands.addManualCorrection(spoken.trim(), written.trim(), exact),
        "Failed to add manual correction:",
      )
    )
      onAdded();
  };
  const title = t(`${K}.addTitle`, { defaultValue: "Add to dictionary" });
  return (
    <ModalFrame
      label={title}
      className="dictionary-dialog"
      initialFocus="input"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h3>{title}</h3>
      <label className="dictionary-dialog__field">
        {t(`${K}.spokenForm`, { defaultValue: "Spoken form" })}
        <TextInput
          placeholder={t(`${K}.spokenPlaceholder`, { defaultValue: "e.g. open ai" })}
          value={spoken}
          onChange={(event) => setSpoken(event.target.value)}
        />
      </label>
      <label className="dictionary-dialog__field">
        {t(`${K}.writtenForm`, { defaultValue: "Written form" })}
        <TextInput
          placeholder={t(`${K}.writtenPlaceholder`, { defaultValue: "e.g. OpenAI" })}
          value={written}
          onChange={(event) => setWritten(event.target.value)}
        />
      </label>
      <div
        className="dictionary-dialog__toggle"
        title={t(`${K}.exactHelp`, { defaultValue: "Only replace this phrase when it appears exactly as written." })}
      >
        <span>{t(`${K}.exactOnly`, { defaultValue: "Exact match only" })}</span>
        <Toggle
          checked={exact}
          onChange={setExact}
          ariaLabel={t(`${K}.exactOnly`, { defaultValue: "Exact match only" })}
        />
      </div>
      <div className="dictionary-dialog__buttons">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={!spoken.trim() || !written.trim()} onClick={() => void add()}>
          {t(`${K}.addWord`, { defaultValue: "Add word" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

export function DictionarySection() {
  const { t } = useTranslation();
  const { corrections, setCorrections, loading, loadError, load } = useCorrections();
  const [view, setView] = useState<DictionaryView>("dictionary");
  const [query, setQuery] = useState("");
  const [importText, setImportText] = useState<string | null>(null);
  const [importError, setImportError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [banner, setBanner] = useState<{ tone: "success" | "warning"; text: string } | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [adding, setAdding] = useState(false);
  const [knownApps, setKnownApps] = useState<InstalledApp[]>(() => cachedInstalledApps() ?? []);

  useEffect(() => {
    let mounted = true;
    refreshInstalledApps().then(
      (apps) =>
        mounted &&
        setKnownApps((current) => [
          ...apps,
          ...current.filter((app) => !apps.some((known) => sameBundle(known.bundle_id, app.bundle_id))),
        ]),
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);

  useShellEvent<{ status?: string; correctionsAdded?: number; appName?: string }>(
    "correction-learning-status",
    ({ payload }) => {
      const next = learningBanner(payload ?? {});
      setBanner(next);
      if (next.tone === "success") void load();
    },
  );

  const groups = useMemo(() => groupCorrections(corrections, view), [corrections, view]);
  const shown = groups.filter((group) => matchesSearch(group, query));
  const outside = corrections.filter((correction) => viewOf(correction) === "corrections").length;

  const context: RowContext = {
    view,
    reload: load,
    showDictionary: () => setView("dictionary"),
    removeLocally: (ids) => setCorrections((current) => current.filter((correction) => !ids.includes(correction.id))),
    setDisabledLocally: (ids, bundleIds) =>
      setCorrections((current) =>
        current.map((correction) =>
          ids.includes(correction.id) ? { ...correction, disabled_bundle_ids: bundleIds } : correction,
        ),
      ),
    knownApps,
    addKnownApp: (app) =>
      setKnownApps((current) =>
        current.some((known) => sameBundle(known.bundle_id, app.bundle_id)) ? current : [...current, app],
      ),
    t,
  };

  const importFile = async () => {
    try {
      const path = await openFileDialog<string | null>({
        multiple: false,
        filters: [
          { name: t(`${K}.filesFilter`, { defaultValue: "Dictionary files" }), extensions: DICTIONARY_EXTENSIONS },
        ],
      });
      if (typeof path !== "string") return;
      setImportText(null);
      setImportError(null);
      setImporting(true);
      const result = await commands.importDictionaryFile(path);
      if (result.status === "error") setImportError(String(result.error));
      else {
        setView("dictionary");
        setImportText(importMessage(result.data.imported, result.data.skipped));
        await load();
      }
    } catch (error) {
      setImportError(errorText(error) || t(`${K}.importFailed`, { defaultValue: "Failed to import corrections." }));
    }
    setImporting(false);
  };

  const clearAll = async () => {
    setImportText(null);
    setImportError(null);
    setClearing(true);
    try {
      const result = await commands.clearAllCorrections();
      if (result.status === "error") setImportError(String(result.error));
      else {
        setConfirmClear(false);
        await load();
      }
    } catch (error) {
      setImportError(errorText(error) || t(`${K}.clearFailed`, { defaultValue: "Could not clear the dictionary." }));
    }
    setClearing(false);
  };

  const dictionaryView = view === "dictionary";
  const correctionsLabel = t(`${K}.corrections`, { defaultValue: "Corrections" });
  const addNew = (
    <ActionButton variant="outline" size="sm" onClick={() => setAdding(true)}>
      {`+ ${t(`${K}.addNew`, { defaultValue: "Add new" })}`}
    </ActionButton>
  );
  const importButton = (
    <ActionButton variant="secondary" size="sm" disabled={importing} onClick={() => void importFile()}>
      <Upload size={14} aria-hidden="true" />
      {t(`${K}.import`, { defaultValue: "Import" })}
    </ActionButton>
  );

  return (
    <div className="dictionary">
      <p className="dictionary-note">
        {dictionaryView
          ? t(`${K}.descriptionDictionary`, {
              defaultValue:
                "Add names, jargon, and preferred spellings so dictation uses the words that matter to you.",
            })
          : t(`${K}.descriptionCorrections`, {
              defaultValue:
                "Wim Dax learns from edits after dictation so repeated spelling and phrase mistakes happen less often.",
            })}
      </p>
      <div className="correction-dictionary-actions">
        {addNew}
        <SegmentedControl
          ariaLabel={t(`${K}.viewControl`, { defaultValue: "Dictionary view" })}
          value={view}
          onChange={(value) => setView(value === "corrections" ? "corrections" : "dictionary")}
          items={[
            { value: "dictionary", label: t(`${K}.dictionary`, { defaultValue: "Dictionary" }) },
            { value: "corrections", label: outside > 0 ? `${correctionsLabel} (${outside})` : correctionsLabel },
          ]}
        />
        <span className="correction-dictionary-actions__end">
          <SearchToggle
            value={query}
            onChange={setQuery}
            label={
              dictionaryView
                ? t(`${K}.searchDictionary`, { defaultValue: "Search dictionary" })
                : t(`${K}.searchLearned`, { defaultValue: "Search learned corrections" })
            }
            placeholder={
              dictionaryView
                ? t(`${K}.searchDictionary`, { defaultValue: "Search dictionary" })
                : t(`${K}.searchCorrections`, { defaultValue: "Search corrections" })
            }
            title={
              query.trim()
                ? t(`${K}.searchActive`, { defaultValue: "Search active: {{query}}", query: query.trim() })
                : undefined
            }
          />
          {dictionaryView && importButton}
          {corrections.length > 0 &&
            (confirmClear ? (
              <span className="dictionary-confirm">
                {t(`${K}.clearQuestion`, { defaultValue: "Delete every dictionary entry?" })}
                <ActionButton variant="secondary" size="sm" disabled={clearing} onClick={() => setConfirmClear(false)}>
                  {t("common.cancel", { defaultValue: "Cancel" })}
                </ActionButton>
                <ActionButton variant="danger" size="sm" disabled={clearing} onClick={() => void clearAll()}>
                  {t(`${K}.clearAll`, { defaultValue: "Clear All" })}
                </ActionButton>
              </span>
            ) : (
              <ActionButton variant="secondary" size="sm" onClick={() => setConfirmClear(true)}>
                {t(`${K}.clearAll`, { defaultValue: "Clear All" })}
              </ActionButton>
            ))}
        </span>
      </div>
      {importText && <p className="dictionary-message dictionary-message--accent">{importText}</p>}
      {importError && <p className="dictionary-message dictionary-message--danger">{importError}</p>}
      {loadError && <p className="dictionary-message dictionary-message--danger">{loadError}</p>}
      {banner && (
        <p
          className={`dictionary-message dictionary-message--${banner.tone}`}
          role={banner.tone === "warning" ? "alert" : "status"}
        >
          {banner.text}
        </p>
      )}
      {loading ? (
        <p className="dictionary-note">{t("common.loading", { defaultValue: "Loading..." })}</p>
      ) : groups.length === 0 ? (
        dictionaryView ? (
          <EmptyState
            title={t(`${K}.emptyDictionary`, { defaultValue: "No dictionary entries yet." })}
            description={t(`${K}.emptyDictionaryDescription`, {
              defaultValue: "Add or import correction entries to make Wim Dax prefer those spellings.",
            })}
            example={t(`${K}.emptyDictionaryExample`, { defaultValue: "For example, map “swift ui” to “SwiftUI.”" })}
            action={importButton}
          />
        ) : (
          <EmptyState
            title={t(`${K}.emptyCorrections`, { defaultValue: "No learned corrections yet." })}
            description={t(`${K}.emptyCorrectionsDescription`, {
              defaultValue:
                "Wim Dax will learn from edits you make after dictation and use them to avoid the same mistake later.",
            })}
            example={t(`${K}.emptyCorrectionsExample`, {
              defaultValue:
                "For example, if you change “vuva ruzuzez” to “Vuvaruzuzez,” Wim Dax can remember that spelling.",
            })}
            action={addNew}
          />
        )
      ) : shown.length === 0 ? (
        <p className="dictionary-note">
          {dictionaryView
            ? t(`${K}.noDictionaryMatch`, {
                defaultValue: "No dictionary entries match your search for '{{query}}'.",
                query: query.trim(),
              })
            : t(`${K}.noCorrectionsMatch`, {
                defaultValue: "No corrections match your search for '{{query}}'.",
                query: query.trim(),
              })}
        </p>
      ) : (
        <ul className="dictionary-list">
          {shown.map((group) => (
            <GroupRow key={group.key} group={group} context={context} />
          ))}
        </ul>
      )}
      {adding && (
        <AddDialog
          t={t}
          onClose={() => setAdding(false)}
          onAdded={() => {
            setAdding(false);
            setView("dictionary");
            void load();
          }}
        />
      )}
    </div>
  );
}
