import { useEffect, useId, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { ChevronDown } from "lucide-react";
import { useRowLabel } from "./SettingRow";
import { useWindowFollow } from "./useWindowFollow";
import { usePressOutside } from "./usePressOutside";
import "./components.css";

export interface DropdownOption {
  value: string;
  label: string;
  icon?: ReactNode;
  disabled?: boolean;
}

interface DropdownProps {
  options: DropdownOption[];
  selectedValue: string | null;
  onSelect: (value: string) => void;
  placeholder?: string;
  disabled?: boolean;
  onRefresh?: () => void;
  ariaLabel?: string;
  /** A round trigger that shows the chosen option's icon, else its label, without the arrow. */
  round?: boolean;
  /** The list's width when it should not follow the trigger's. */
  listWidth?: number;
}

const enabledIndexes = (options: DropdownOption[]) =>
  options.flatMap((option, index) => (option.disabled ? [] : [index]));

/** The next enabled row from `from` in `step` direction, wrapping; `from` itself when none is enabled. */
function stepIndex(options: DropdownOption[], from: number, step: 1 | -1): number {
  const enabled = enabledIndexes(options);
  if (enabled.length === 0) return from;
  const position = enabled.indexOf(from);
  if (position < 0) return step === 1 ? enabled[0] : enabled[enabled.length - 1];
  return enabled[(position + step + enabled.length) % enabled.length];
}

function edgeIndex(options: DropdownOption[], last: boolean, fallback: number): number {
  const enabled = enabledIndexes(options);
  if (enabled.length === 0) return fallback;
  return last ? enabled[enabled.length - 1] : enabled[0];
}

interface ListBox {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

const LIST_HEIGHT = 240;
const WINDOW_MARGIN = 8;

/** The list under the trigger, or above it when more room is there, never past the window. */
export function listBox(trigger: Pick<DOMRect, "left" | "width" | "top" | "bottom">, windowHeight: number): ListBox {
  const below = windowHeight - trigger.bottom - 4 - WINDOW_MARGIN;
  const above = trigger.top - 4 - WINDOW_MARGIN;
  const up = below < LIST_HEIGHT && above > below;
  const side = up ? { bottom: windowHeight - trigger.top + 4 } : { top: trigger.bottom + 4 };
  return {
    left: trigger.left,
    width: trigger.width,
    ...side,
    maxHeight: Math.max(0, Math.min(LIST_HEIGHT, up ? above : below)),
  };
}

function openingIndex(options: DropdownOption[], selected: string | null): number {
  const chosen = options.findIndex((o) => o.value === selected && !o.disabled);
  return chosen >= 0 ? chosen : edgeIndex(options, false, 0);
}

export function Dropdown({
  options,
  selectedValue,
  onSelect,
  placeholder,
  disabled = false,
  onRefresh,
  ariaLabel,
  round = false,
  listWidth,
}: DropdownProps) {
  const { t } = useTranslation();
  const rowLabel = useRowLabel();
  const listId = useId();
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const [open, setOpen] = useState(false);
  const [focused, setFocused] = useState(0);
  const [box, setBox] = useState<ListBox | null>(null);
  const selected = options.find((o) => o.value === selectedValue);
  const label = ariaLabel ?? rowLabel ?? t("ui.dropdown.ariaLabel", { defaultValue: "Select an option" });

  const openAt = (index: number) => {
    onRefresh?.();
    setFocused(index);
    setOpen(true);
  };
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) requestAnimationFrame(() => trigger.current?.focus());
  };

  useEffect(() => {
    if (disabled && open) setOpen(false);
  }, [disabled, open]);

  usePressOutside(open, [trigger, list], () => setOpen(false));

  useWindowFollow(open, () => {
    const rect = trigger.current?.getBoundingClientRect();
    if (rect) setBox({ ...listBox(rect, window.innerHeight), ...(listWidth ? { width: listWidth } : {}) });
  }, []);

  useEffect(() => {
    if (open) list.current?.querySelector<HTMLElement>(`[data-index="${focused}"]`)?.focus();
  }, [open, focused]);

  const choose = (option: DropdownOption) => {
    if (option.disabled) return;
    onSelect(option.value);
    close(true);
  };

  const onTriggerKey = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" && !open) {
      event.preventDefault();
      openAt(edgeIndex(options, false, 0));
    } else if (event.key === "ArrowUp" && !open) {
      event.preventDefault();
      openAt(edgeIndex(options, true, 0));
    } else if (event.key === "Escape" && open) {
      event.preventDefault();
      close(false);
    }
  };

  const onListKey = (event: KeyboardEvent) => {
    const moves: Record<string, () => number> = {
      ArrowDown: () => stepIndex(options, focused, 1),
      ArrowUp: () => stepIndex(options, focused, -1),
      Home: () => edgeIndex(options, false, focused),
      End: () => edgeIndex(options, true, focused),
    };
    if (moves[event.key]) {
      event.preventDefault();
      setFocused(moves[event.key]());
    } else if (event.key === "Escape") {
      event.preventDefault();
      close(true);
    } else if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      if (options[focused]) choose(options[focused]);
    }
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={round ? "dropdown__trigger dropdown__trigger--round" : "dropdown__trigger"}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-label={selected ? `${label}: ${selected.label}` : label}
        disabled={disabled}
        onClick={() => (open ? close(false) : openAt(openingIndex(options, selectedValue)))}
        onKeyDown={onTriggerKey}
      >
        {round ? (
          (selected?.icon ?? <span className="dropdown__value">{selected?.label}</span>)
        ) : (
          <>
            {selected?.icon}
            <span className="dropdown__value">
              {selected?.label ?? placeholder ?? t("ui.dropdown.placeholder", { defaultValue: "Select an option..." })}
            </span>
            <ChevronDown size={16} aria-hidden="true" />
          </>
        )}
      </button>
      {open &&
        createPortal(
          <ul
            ref={list}
            id={listId}
            role="listbox"
            aria-label={label}
            className="dropdown__list"
            style={{ position: "fixed", ...box, overflowY: "auto" }}
            onKeyDown={onListKey}
          >
            {options.length === 0 && (
              <li className="dropdown__empty">{t("common.noOptionsFound", { defaultValue: "No options found" })}</li>
            )}
            {options.map((option, index) => (
              <li
                key={option.value}
                role="option"
                data-index={index}
                tabIndex={-1}
                aria-selected={option.value === selectedValue}
                aria-disabled={option.disabled || undefined}
                className="dropdown__option"
                onClick={() => choose(option)}
              >
                {option.icon}
                {option.label}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
}
