import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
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
  kind: "provider" | "language" | "sort";
  highlighted: boolean;
}

const NAMES = {
  provider: ["Filter models by provider: {{label}}", "Provider: {{label}}"],
  language: ["Filter models by language: {{label}}", "Language: {{label}}"],
  sort: ["Sort models: {{label}}", "Sort: {{label}}"],
} as const;

// A small circular selector: a native select laid over the icon keeps keyboard and screen readers working.
function Selector({ control, icon, kind, highlighted }: SelectorProps) {
  const { t } = useTranslation();
  const [name, tip] = NAMES[kind];
  const label = control.label;
  return (
    <span
      className={highlighted ? "model-toolbar__selector model-toolbar__selector--on" : "model-toolbar__selector"}
      title={t(`modelHub.toolbar.${kind}Tip`, { defaultValue: tip, label })}
    >
      {icon}
      <select
        aria-label={t(`modelHub.toolbar.${kind}Name`, { defaultValue: name, label })}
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
        <Selector
          control={provider}
          icon={<Boxes size={14} aria-hidden="true" />}
          kind="provider"
          highlighted={provider.value !== "all"}
        />
      )}
      {filterShown(language) && (
        <Selector
          control={language}
          icon={<Languages size={14} aria-hidden="true" />}
          kind="language"
          highlighted={language.value !== "all"}
        />
      )}
      <Selector
        control={sort}
        icon={<ArrowUpDown size={14} aria-hidden="true" />}
        kind="sort"
        highlighted={sort.value !== "best_match"}
      />
    </div>
  );
}

type Translate = (key: string, options: { defaultValue: string }) => string;

/** The shared sort choices; pages that show measured quality add "Test Score". */
export function sortOptions(t: Translate, withTestScore = false): ToolbarOption[] {
  const options = [
    { value: "best_match", label: t("modelHub.sort.bestMatch", { defaultValue: "Best Match" }) },
    { value: "alphabetical", label: t("modelHub.sort.alphabetical", { defaultValue: "Alphabetical" }) },
  ];
  if (withTestScore)
    options.push({ value: "test_score", label: t("modelHub.sort.testScore", { defaultValue: "Test Score" }) });
  return options;
}
