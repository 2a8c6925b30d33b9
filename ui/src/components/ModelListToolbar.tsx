import type { ReactNode } from "react";
import { ArrowUpDown, Boxes, Languages } from "lucide-react";
import "./components.css";

export interface ToolbarOption {
  value: string;
  label: string;
}

export interface FilterControl {
  value: string;
  options: ToolbarOption[];
  onChange: (value: string) => void;
  label: string;
  show?: boolean;
}

interface ModelListToolbarProps {
  provider?: FilterControl;
  language?: FilterControl;
  sort: FilterControl;
}

/** The options, with the current value first when the list does not hold it. */
export function toolbarOptions(control: FilterControl): ToolbarOption[] {
  if (control.options.some((o) => o.value === control.value)) return control.options;
  return [{ value: control.value, label: control.label || control.value }, ...control.options];
}

function filterShown(control: FilterControl | undefined): control is FilterControl {
  if (!control || control.show === false) return false;
  return control.options.length > 1 || control.value !== "all";
}

interface SelectorProps {
  control: FilterControl;
  icon: ReactNode;
  name: string;
  tip: string;
  highlighted: boolean;
}

// A small circular selector: a native select laid over the icon keeps keyboard and screen readers working.
function Selector({ control, icon, name, tip, highlighted }: SelectorProps) {
  return (
    <span className={highlighted ? "model-toolbar__selector model-toolbar__selector--on" : "model-toolbar__selector"} title={`${tip}: ${control.label}`}>
      {icon}
      <select
        aria-label={`${name}: ${control.label}`}
        value={control.value}
        onChange={(event) => control.onChange(event.target.value)}
      >
        {toolbarOptions(control).map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </span>
  );
}

export function ModelListToolbar({ provider, language, sort }: ModelListToolbarProps) {
  return (
    <div className="model-toolbar" role="toolbar">
      {filterShown(provider) && (
        <Selector control={provider} icon={<Boxes size={14} aria-hidden="true" />} name="Filter models by provider" tip="Provider" highlighted={provider.value !== "all"} />
      )}
      {filterShown(language) && (
        <Selector control={language} icon={<Languages size={14} aria-hidden="true" />} name="Filter models by language" tip="Language" highlighted={language.value !== "all"} />
      )}
      <Selector control={sort} icon={<ArrowUpDown size={14} aria-hidden="true" />} name="Sort models" tip="Sort" highlighted={sort.value !== "best_match"} />
    </div>
  );
}

export const SHARED_SORT_OPTIONS: ToolbarOption[] = [
  { value: "best_match", label: "Best Match" },
  { value: "alphabetical", label: "Alphabetical" },
];

export const TEST_SCORE_SORT_OPTION: ToolbarOption = { value: "test_score", label: "Test Score" };
