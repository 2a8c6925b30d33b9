import type { ReactNode } from "react";
import { optionCardClasses } from "../components/SmallParts";

interface OptionCardProps {
  selected: boolean;
  disabled: boolean;
  onSelect: () => void;
  children: ReactNode;
}

/** One choice among cards: pressed when it holds the stored value. */
export function OptionCard({ selected, disabled, onSelect, children }: OptionCardProps) {
  return (
    <button
      type="button"
      className={optionCardClasses(selected, disabled)}
      aria-pressed={selected}
      disabled={disabled}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}
