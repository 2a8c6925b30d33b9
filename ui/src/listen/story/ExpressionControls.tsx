// The expression tags and the line instruction of the script line under the caret, offered by
// the model of the voice that speaks it.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../../components/ActionButton";
import { STYLE_INSTRUCTION_EXAMPLES, type ExpressionProfile } from "../../voices/expressionProfiles";
import { placeExpressionPopover } from "./popoverPlacement";
import { usePopoverBox } from "./usePopoverBox";

const TAG_KINDS = ["fixed_inline_tags", "freeform_inline_tags", "both"];
const INSTRUCTION_KINDS = ["instruction_prompt", "both"];

/** The tags whose label, value or group holds the search, by group in the profile's order. */
export function matchingTagGroups(profile: ExpressionProfile, search: string): [string, ExpressionProfile["tags"]][] {
  const query = search.trim().toLowerCase();
  const groups = new Map<string, ExpressionProfile["tags"]>();
  for (const tag of profile.tags) {
    if (query && ![tag.label, tag.value, tag.group].some((text) => text.toLowerCase().includes(query))) continue;
    groups.set(tag.group, [...(groups.get(tag.group) ?? []), tag]);
  }
  return [...groups.entries()];
}

interface ExpressionControlsProps {
  profile: ExpressionProfile;
  context: string;
  instruction: string | null;
  onInsert: (text: string) => void;
  onInstruction: (text: string) => void;
}

export function ExpressionControls({
  profile,
  context,
  instruction,
  onInsert,
  onInstruction,
}: ExpressionControlsProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState(false);
  const [custom, setCustom] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const disabled = profile.kind === "none";
  const box = usePopoverBox(open && !disabled, field, placeExpressionPopover);
  const groups = matchingTagGroups(profile, search);
  const addCustom = () => {
    const text = custom.trim();
    if (!text) return;
    onInsert(text.startsWith("[") ? text : `[${text}]`);
    setCustom("");
  };
  return (
    <span className="story-expression">
      <span className="listen-search">
        <input
          ref={field}
          type="search"
          aria-label={t("storyStudio.expressionTags", { defaultValue: "Expression tags" })}
          disabled={disabled}
          placeholder={
            disabled ? profile.emptyLabel : t("storyStudio.expressionTags", { defaultValue: "Expression tags" })
          }
          value={search}
          onFocus={() => !disabled && setOpen(true)}
          onChange={(event) => {
            setSearch(event.target.value);
            setOpen(true);
          }}
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            setOpen(false);
            setSearch("");
          }}
        />
        {search && (
          <button
            type="button"
            aria-label={t("storyStudio.clearExpressionSearch", { defaultValue: "Clear expression tag search" })}
            onClick={() => setSearch("")}
          >
            ×
          </button>
        )}
      </span>
      {open && !disabled && (
        <div
          className="listen-card story-popover"
          style={box}
          role="dialog"
          aria-label={t("storyStudio.expressionControls", { defaultValue: "Expression controls" })}
        >
          <header className="listen-toolbar">
            <strong>{t("storyStudio.expressionControls", { defaultValue: "Expression controls" })}</strong>
            <span className="listen-note">{context}</span>
            <span className="listen-toolbar__end">
              <ActionButton
                variant="secondary"
                size="sm"
                aria-label={t("storyStudio.closeExpressions", { defaultValue: "Close expression controls" })}
                onClick={() => setOpen(false)}
              >
                ×
              </ActionButton>
            </span>
          </header>
          {TAG_KINDS.includes(profile.kind) &&
            (groups.length === 0 ? (
              <p className="listen-note">
                {t("storyStudio.noTags", { defaultValue: "No expression tags match this search." })}
              </p>
            ) : (
              groups.map(([group, tags]) => (
                <div key={group} role="group" aria-label={group}>
                  <h4>{group}</h4>
                  <span className="listen-toolbar">
                    {tags.map((tag) => (
                      <ActionButton key={tag.value} variant="secondary" size="sm" onClick={() => onInsert(tag.value)}>
                        {tag.label}
                      </ActionButton>
                    ))}
                  </span>
                </div>
              ))
            ))}
          {profile.allowCustomTags && (
            <span className="listen-toolbar">
              <input
                aria-label={t("storyStudio.customTag", { defaultValue: "Custom tag" })}
                placeholder={t("storyStudio.customTag", { defaultValue: "Custom tag" })}
                value={custom}
                onChange={(event) => setCustom(event.target.value)}
              />
              <ActionButton size="sm" onClick={addCustom}>
                {t("storyStudio.addTag", { defaultValue: "Add" })}
              </ActionButton>
            </span>
          )}
          {INSTRUCTION_KINDS.includes(profile.kind) && (
            <label className="listen-field">
              {t("storyStudio.lineInstruction", { defaultValue: "Line instruction" })}
              <textarea
                style={{ minHeight: 84 }}
                placeholder={t("storyStudio.lineInstructionPlaceholder", {
                  defaultValue: "Describe how this line should be performed.",
                })}
                value={instruction ?? ""}
                disabled={instruction === null}
                onChange={(event) => onInstruction(event.target.value)}
              />
              <span className="listen-toolbar">
                {STYLE_INSTRUCTION_EXAMPLES.map((example) => (
                  <ActionButton
                    key={example}
                    variant="secondary"
                    size="sm"
                    disabled={instruction === null}
                    onClick={() => onInstruction(example)}
                  >
                    {example}
                  </ActionButton>
                ))}
              </span>
            </label>
          )}
        </div>
      )}
    </span>
  );
}
