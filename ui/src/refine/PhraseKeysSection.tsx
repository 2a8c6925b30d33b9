// Phrase keys: spoken triggers that insert saved text, listed, edited and imported here.
import { useRef, useState, type DragEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { ArrowRight, MoreHorizontal, Pencil, Plus, Trash2 } from "lucide-react";
import type { Snippet } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton, IconButton } from "../components/ActionButton";
import { InlineConfirm } from "../components/InlineConfirm";
import { ModalFrame } from "../components/ModalFrame";
import { SegmentedControl } from "../components/SegmentedControl";
import { SettingsGroup } from "../components/SettingRow";
import { EmptyState, TextArea, TextInput } from "../components/SmallParts";
import { usePressOutside } from "../components/usePressOutside";
import { SettingToggle } from "../settings/SettingToggle";
import { settingsStore, useSetting, useSettings } from "../stores/useSettings";
import { PhraseKeyVariables } from "./PhraseKeyVariables";
import {
  EXPANSION_MAX,
  IMPORT_MAX_BYTES,
  TRIGGER_MAX,
  isDuplicateTrigger,
  isJsonFileName,
  newSnippetId,
  unsupportedVariables,
} from "./phraseKeys";
import "./refine.css";

const EMPTY: Snippet[] = [];

function useSnippets() {
  const stored = useSetting("snippets");
  const { isUpdating } = useSettings();
  const snippets = stored ?? EMPTY;
  const write = (next: Snippet[]) => settingsStore().updateSetting("snippets", next);
  return { snippets, writing: isUpdating("snippets"), write };
}

export function PhraseKeysSection({ showEnabledToggle = true }: { showEnabledToggle?: boolean }) {
  const { t } = useTranslation();
  const [view, setView] = useState<"mine" | "imported">("mine");
  const [adding, setAdding] = useState(false);
  const toolbar = (
    <div className={showEnabledToggle ? "phrase-keys__toolbar" : "phrase-keys__toolbar phrase-keys__toolbar--sticky"}>
      <ActionButton size="sm" onClick={() => setAdding(true)}>
        <Plus size={14} aria-hidden="true" /> {t("settings.snippets.list.add", { defaultValue: "Add phrase key" })}
      </ActionButton>
      <SegmentedControl
        ariaLabel={t("settings.snippets.list.viewLabel", { defaultValue: "Phrase keys view" })}
        value={view}
        onChange={(v) => setView(v as "mine" | "imported")}
        items={[
          { value: "mine", label: t("settings.snippets.list.mine", { defaultValue: "My keys" }) },
          { value: "imported", label: t("settings.snippets.list.imported", { defaultValue: "Imported keys" }) },
        ]}
      />
    </div>
  );
  const body = view === "mine" ? <MyKeys onAdd={() => setAdding(true)} /> : <ImportArea />;
  return (
    <div className="settings-section phrase-keys">
      {showEnabledToggle ? (
        <>
          <SettingsGroup title={t("settings.snippets.toggle.title", { defaultValue: "Phrase keys" })}>
            <SettingToggle
              settingKey="snippets_enabled"
              defaultValue
              descriptionMode="tooltip"
              label={["settings.snippets.toggle.label", "Enable phrase keys"]}
              description={[
                "settings.snippets.toggle.description",
                "Expand short spoken triggers into full text while you dictate. Say your trigger and Wim Dax inserts the saved text.",
              ]}
            />
          </SettingsGroup>
          <SettingsGroup
            title={t("settings.snippets.list.title", { defaultValue: "Trigger Phrases" })}
            titleAction={toolbar}
            noCard
          >
            {body}
          </SettingsGroup>
        </>
      ) : (
        <>
          <header className="phrase-keys__header">
            <h2>{t("settings.snippets.toggle.title", { defaultValue: "Phrase keys" })}</h2>
            <p>
              {t("settings.snippets.toggle.description", {
                defaultValue:
                  "Expand short spoken triggers into full text while you dictate. Say your trigger and Wim Dax inserts the saved text.",
              })}
            </p>
          </header>
          {toolbar}
          {body}
        </>
      )}
      {adding && <AddDialog onClose={() => setAdding(false)} />}
    </div>
  );
}

/** The section as the Refine page and the detail view show it: no enable switch. */
export function RefinePhraseKeysSection() {
  return <PhraseKeysSection showEnabledToggle={false} />;
}

function MyKeys({ onAdd }: { onAdd: () => void }) {
  const { t } = useTranslation();
  const { snippets } = useSnippets();
  if (snippets.length === 0) {
    return (
      <EmptyState
        title={t("settings.snippets.list.empty", { defaultValue: "No phrase keys yet." })}
        example={t("settings.snippets.list.emptyExample", {
          defaultValue: "Say \u201cmy email\u201d and Wim Dax types jordan@example.com for you.",
        })}
        action={
          <ActionButton size="sm" onClick={onAdd}>
            {t("settings.snippets.list.add", { defaultValue: "Add phrase key" })}
          </ActionButton>
        }
      />
    );
  }
  return (
    <ul className="phrase-keys__list">
      {snippets.map((snippet) => (
        <PhraseKeyRow key={snippet.id} snippet={snippet} />
      ))}
    </ul>
  );
}

function PhraseKeyRow({ snippet }: { snippet: Snippet }) {
  const { t } = useTranslation();
  const { snippets, write } = useSnippets();
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [optionsOpen, setOptionsOpen] = useState(false);
  // The panel and its button: a press anywhere else closes the panel.
  const options = useRef<HTMLSpanElement>(null);
  usePressOutside(optionsOpen, [options], () => setOptionsOpen(false));
  const enabled = snippet.enabled !== false;
  const replace = (change: Partial<Snippet>) =>
    write(snippets.map((s) => (s.id === snippet.id ? { ...s, ...change } : s)));

  if (editing)
    return (
      <PhraseKeyEditor
        snippet={snippet}
        onDone={(change) => {
          setEditing(false);
          if (change) void replace(change);
        }}
      />
    );

  const trigger = snippet.trigger;
  return (
    <li className={enabled ? "phrase-key-row" : "phrase-key-row phrase-key-row--disabled"} data-testid="phrase-key-row">
      <span className="phrase-key-row__label">
        {t("settings.snippets.list.trigger", { defaultValue: "Spoken trigger" })}
      </span>
      <strong className="phrase-key-row__trigger">{trigger}</strong>
      <ArrowRight size={14} aria-hidden="true" />
      <span className="phrase-key-row__expansion" title={snippet.expansion}>
        {snippet.expansion.split("\n")[0]}
      </span>
      {confirming ? (
        <InlineConfirm
          className="phrase-key-row__confirm"
          keepLabel={t("common.cancel", { defaultValue: "Cancel" })}
          confirmLabel={t("settings.snippets.list.confirmDelete", {
            defaultValue: 'Delete phrase key "{{trigger}}"?',
            trigger,
          })}
          onKeep={() => setConfirming(false)}
          onConfirm={() => void write(snippets.filter((s) => s.id !== snippet.id))}
        />
      ) : (
        <span
          className={enabled ? "phrase-key-row__actions" : "phrase-key-row__actions phrase-key-row__actions--shown"}
        >
          <IconButton
            aria-label={t("settings.snippets.list.edit", { defaultValue: "Edit" })}
            onClick={() => setEditing(true)}
          >
            <Pencil size={14} aria-hidden="true" />
          </IconButton>
          <span ref={options} className="phrase-key-row__options">
            <IconButton
              aria-label={t("settings.snippets.list.disableOptionsFor", {
                defaultValue: "Phrase key disable options for {{trigger}}",
                trigger,
              })}
              aria-expanded={optionsOpen}
              onClick={() => setOptionsOpen((open) => !open)}
            >
              <MoreHorizontal size={14} aria-hidden="true" />
            </IconButton>
            {optionsOpen && (
              <div
                className="phrase-key-row__panel"
                role="group"
                aria-label={t("settings.snippets.list.disableOptions", { defaultValue: "Disable options" })}
              >
                <button
                  type="button"
                  onClick={() => {
                    setOptionsOpen(false);
                    void replace({ enabled: !enabled });
                  }}
                >
                  {enabled
                    ? t("settings.snippets.list.disable", { defaultValue: "Disable phrase key" })
                    : t("settings.snippets.list.enable", { defaultValue: "Enable phrase key" })}
                </button>
              </div>
            )}
          </span>
          <IconButton
            tone="danger"
            aria-label={t("settings.snippets.list.delete", { defaultValue: "Delete" })}
            onClick={() => setConfirming(true)}
          >
            <Trash2 size={14} aria-hidden="true" />
          </IconButton>
        </span>
      )}
    </li>
  );
}

function PhraseKeyEditor({ snippet, onDone }: { snippet: Snippet; onDone: (change: Partial<Snippet> | null) => void }) {
  const { t } = useTranslation();
  const [trigger, setTrigger] = useState(snippet.trigger);
  const [expansion, setExpansion] = useState(snippet.expansion);
  const blocked = unsupportedVariables(expansion).length > 0;
  const save = () => {
    if (blocked) return;
    if (!trigger.trim() || !expansion.trim()) return onDone(null);
    onDone({ trigger: trigger.trim(), expansion: expansion.trim() });
  };
  const escape = (event: { key: string }) => event.key === "Escape" && onDone(null);
  return (
    <li className="phrase-key-row phrase-key-row--editing">
      <TextInput
        aria-label={t("settings.snippets.list.trigger", { defaultValue: "Spoken trigger" })}
        value={trigger}
        onChange={(e) => setTrigger(e.target.value.slice(0, TRIGGER_MAX))}
        onKeyDown={(e) => {
          if (e.key === "Enter") save();
          escape(e);
        }}
      />
      <TextArea
        aria-label={t("settings.snippets.list.expandsTo", { defaultValue: "Expands to" })}
        value={expansion}
        rows={3}
        onChange={(e) => setExpansion(e.target.value.slice(0, EXPANSION_MAX))}
        onKeyDown={escape}
      />
      <PhraseKeyVariables expansion={expansion} onChange={setExpansion} />
      <span className="phrase-key-row__editor-actions">
        <ActionButton variant="secondary" size="sm" onClick={() => onDone(null)}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton size="sm" disabled={blocked} onClick={save}>
          {t("common.save", { defaultValue: "Save" })}
        </ActionButton>
      </span>
    </li>
  );
}

function AddDialog({ onClose }: { onClose: () => void }) {
  const { t } = useTranslation();
  const { snippets, writing, write } = useSnippets();
  const [trigger, setTrigger] = useState("");
  const [expansion, setExpansion] = useState("");
  const duplicate = isDuplicateTrigger(snippets, trigger);
  const ready =
    !writing &&
    !duplicate &&
    trigger.trim() !== "" &&
    expansion.trim() !== "" &&
    unsupportedVariables(expansion).length === 0;
  const add = async () => {
    if (!ready) return;
    const snippet: Snippet = {
      id: newSnippetId(),
      trigger: trigger.trim(),
      expansion: expansion.trim(),
      enabled: true,
    };
    onClose();
    await write([...snippets, snippet]);
  };
  return (
    <ModalFrame
      label={t("settings.snippets.list.add", { defaultValue: "Add phrase key" })}
      className="phrase-key-dialog"
      initialFocus="#phrase-key-trigger"
      onEscape={onClose}
      onBackdrop={onClose}
    >
      <h3>{t("settings.snippets.list.add", { defaultValue: "Add phrase key" })}</h3>
      <Field label={t("settings.snippets.list.trigger", { defaultValue: "Spoken trigger" })} id="phrase-key-trigger">
        <TextInput
          id="phrase-key-trigger"
          placeholder={t("settings.snippets.list.triggerPlaceholder", { defaultValue: "What you say (e.g. my email)" })}
          value={trigger}
          onChange={(e) => setTrigger(e.target.value.slice(0, TRIGGER_MAX))}
        />
      </Field>
      {duplicate && (
        <p role="alert" className="phrase-key-dialog__error">
          {t("settings.snippets.list.duplicate", { defaultValue: "A phrase key already uses that spoken trigger." })}
        </p>
      )}
      <Field label={t("settings.snippets.list.expandsTo", { defaultValue: "Expands to" })} id="phrase-key-expansion">
        <TextArea
          id="phrase-key-expansion"
          rows={5}
          placeholder={t("settings.snippets.list.expansionPlaceholder", { defaultValue: "jordan@example.com" })}
          value={expansion}
          onChange={(e) => setExpansion(e.target.value.slice(0, EXPANSION_MAX))}
        />
      </Field>
      <PhraseKeyVariables expansion={expansion} onChange={setExpansion} />
      <div className="phrase-key-dialog__actions">
        <ActionButton variant="secondary" onClick={onClose}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={!ready} onClick={() => void add()}>
          {t("settings.snippets.list.add", { defaultValue: "Add phrase key" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

function Field({ label, id, children }: { label: string; id: string; children: ReactNode }) {
  return (
    <div className="phrase-key-dialog__field">
      <label htmlFor={id}>{label}</label>
      {children}
    </div>
  );
}

// FileReader rather than Blob.text(): older web views lack the latter.
function readText(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result ?? ""));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(file);
  });
}

function ImportArea() {
  const { t } = useTranslation();
  const { writing, write } = useSnippets();
  const [dragging, setDragging] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);

  const importText = async (json: string) => {
    setMessage(null);
    setError(null);
    try {
      const result = await commands.importSnippets(json);
      if (result.status === "error") return setError(String(result.error));
      const settings = await commands.getAppSettings();
      if (settings.status === "ok") await write(settings.data.snippets ?? []);
      const added = result.data;
      setMessage(
        added === 0
          ? t("settings.snippets.list.importNone", { defaultValue: "No new phrase keys to import." })
          : added === 1
            ? t("settings.snippets.list.importSuccessOne", { defaultValue: "Imported 1 phrase key." })
            : t("settings.snippets.list.importSuccess", {
                defaultValue: "Imported {{count}} phrase keys.",
                count: added,
              }),
      );
    } catch (thrown) {
      console.error("Failed to import snippets:", thrown);
      setError(
        thrown instanceof Error && thrown.message
          ? thrown.message
          : t("settings.snippets.list.importFailed", { defaultValue: "Failed to import phrase keys." }),
      );
    }
  };

  const readFile = async (file: File, failure: string) => {
    try {
      await importText(await readText(file));
    } catch (thrown) {
      console.error(failure, thrown);
    }
  };

  const onChosen = (file: File | undefined) => {
    if (!file) return;
    if (file.size > IMPORT_MAX_BYTES) {
      console.error(`Import file too large (${file.size} bytes, max ${IMPORT_MAX_BYTES})`);
      return;
    }
    void readFile(file, "Failed to read file:");
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    const file = event.dataTransfer.files[0];
    if (!file) return;
    if (!isJsonFileName(file.name))
      return setError(t("settings.snippets.list.importWrongType", { defaultValue: "Choose a JSON phrase keys file." }));
    if (file.size > IMPORT_MAX_BYTES)
      return setError(
        t("settings.snippets.list.importTooLarge", { defaultValue: "That file is too large to import." }),
      );
    void readFile(file, "Failed to read dropped snippet import:");
  };

  return (
    <div
      className={dragging ? "phrase-keys__drop phrase-keys__drop--active" : "phrase-keys__drop"}
      data-testid="phrase-keys-drop"
      onDragOver={(e) => {
        e.preventDefault();
        setDragging(true);
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={onDrop}
    >
      <p>{t("settings.snippets.list.dropHere", { defaultValue: "Drag & drop a phrase keys JSON file here" })}</p>
      <p>{t("settings.snippets.list.or", { defaultValue: "or" })}</p>
      <ActionButton variant="outline" size="sm" disabled={writing} onClick={() => chooser.current?.click()}>
        {t("settings.snippets.list.pickFile", { defaultValue: "Pick JSON file" })}
      </ActionButton>
      <input
        ref={chooser}
        type="file"
        accept=".json"
        hidden
        data-testid="phrase-keys-file"
        onChange={(e) => {
          onChosen(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      {message && <p role="status">{message}</p>}
      {error && (
        <p role="alert" className="phrase-keys__error">
          {error}
        </p>
      )}
    </div>
  );
}
