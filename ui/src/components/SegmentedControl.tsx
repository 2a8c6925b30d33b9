import { useRef, type KeyboardEvent } from "react";
import { useRowLabel } from "./SettingRow";
import "./components.css";

export interface SegmentedItem {
  value: string;
  label: string;
  title?: string;
  disabled?: boolean;
}

interface SegmentedControlProps {
  items: SegmentedItem[];
  value: string;
  onChange: (value: string) => void;
  ariaLabel?: string;
}

/** The item a key moves to, skipping disabled ones; null for keys that do not move. */
export function segmentTarget(items: SegmentedItem[], current: number, key: string, rtl: boolean): number | null {
  const enabled = items.flatMap((item, index) => (item.disabled ? [] : [index]));
  if (enabled.length === 0) return null;
  if (key === "Home") return enabled[0];
  if (key === "End") return enabled[enabled.length - 1];
  const next = rtl ? "ArrowLeft" : "ArrowRight";
  const previous = rtl ? "ArrowRight" : "ArrowLeft";
  const step = key === next || key === "ArrowDown" ? 1 : key === previous || key === "ArrowUp" ? -1 : 0;
  if (step === 0) return null;
  const position = enabled.indexOf(current);
  const from = position < 0 ? (step === 1 ? -1 : 0) : position;
  return enabled[(from + step + enabled.length) % enabled.length];
}

export function SegmentedControl({ items, value, onChange, ariaLabel }: SegmentedControlProps) {
  const group = useRef<HTMLDivElement>(null);
  const rowLabel = useRowLabel();
  const onKeyDown = (event: KeyboardEvent) => {
    const rtl = getComputedStyle(document.documentElement).direction === "rtl" || document.dir === "rtl";
    const target = segmentTarget(
      items,
      items.findIndex((i) => i.value === value),
      event.key,
      rtl,
    );
    if (target === null) return;
    event.preventDefault();
    onChange(items[target].value);
    group.current?.querySelectorAll<HTMLElement>('[role="radio"]')[target]?.focus();
  };
  return (
    <div
      ref={group}
      role="radiogroup"
      aria-label={ariaLabel ?? rowLabel}
      className="segmented-control"
      onKeyDown={onKeyDown}
    >
      {items.map((item) => (
        <button
          key={item.value}
          type="button"
          role="radio"
          aria-checked={item.value === value}
          tabIndex={item.value === value ? 0 : -1}
          title={item.title}
          disabled={item.disabled}
          className="segmented-control__item"
          onClick={() => onChange(item.value)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
