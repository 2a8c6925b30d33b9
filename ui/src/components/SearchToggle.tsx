// A search icon that opens into a field: Escape clears the text, then closes; a press outside
// closes it.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Search, X } from "lucide-react";
import { IconButton } from "./ActionButton";
import { TextInput } from "./SmallParts";
import { usePressOutside } from "./usePressOutside";

interface SearchToggleProps {
  value: string;
  onChange: (value: string) => void;
  label: string;
  placeholder: string;
  title?: string;
}

export function SearchToggle({ value, onChange, label, placeholder, title }: SearchToggleProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  usePressOutside(open, [box], () => setOpen(false));
  if (!open) {
    return (
      <IconButton active={!!value.trim()} aria-label={label} title={title ?? label} onClick={() => setOpen(true)}>
        <Search size={16} aria-hidden="true" />
      </IconButton>
    );
  }
  return (
    <div ref={box} className="search-toggle">
      <TextInput
        autoFocus
        placeholder={placeholder}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (event.key !== "Escape") return;
          if (value) onChange("");
          else setOpen(false);
        }}
      />
      {value && (
        <IconButton aria-label={t("common.clearSearch", { defaultValue: "Clear search" })} onClick={() => onChange("")}>
          <X size={14} aria-hidden="true" />
        </IconButton>
      )}
    </div>
  );
}
