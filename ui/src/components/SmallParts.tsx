// The small presentational pieces: loading line, text fields, empty state and option cards.
import type { InputHTMLAttributes, ReactNode, TextareaHTMLAttributes } from "react";
import { useTranslation } from "react-i18next";
import "./components.css";

export function SectionLoading() {
  const { t } = useTranslation();
  return (
    <p role="status" aria-live="polite" className="section-loading">
      {t("appSections.common.loadingSection", { defaultValue: "Loading section..." })}
    </p>
  );
}

type FieldVariant = "default" | "compact";

export function TextInput({
  variant = "default",
  className,
  ...rest
}: InputHTMLAttributes<HTMLInputElement> & { variant?: FieldVariant }) {
  return <input className={["text-input", `text-input--${variant}`, className].filter(Boolean).join(" ")} {...rest} />;
}

export function TextArea({
  variant = "default",
  className,
  ...rest
}: TextareaHTMLAttributes<HTMLTextAreaElement> & { variant?: FieldVariant }) {
  return <textarea className={["text-area", `text-area--${variant}`, className].filter(Boolean).join(" ")} {...rest} />;
}

interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  example?: ReactNode;
  action?: ReactNode;
  framed?: boolean;
  className?: string;
}

export function EmptyState({ icon, title, description, example, action, framed = true, className }: EmptyStateProps) {
  return (
    <div className={["empty-state", framed && "empty-state--framed", className].filter(Boolean).join(" ")}>
      {icon && <span className="empty-state__icon">{icon}</span>}
      <p className="empty-state__title">{title}</p>
      {description && <p className="empty-state__description">{description}</p>}
      {example && <p className="empty-state__example">{example}</p>}
      {action}
    </div>
  );
}

export function optionCardClasses(selected: boolean, disabled = false): string {
  return ["option-card", selected && "option-card--selected", disabled && "option-card--disabled"]
    .filter(Boolean)
    .join(" ");
}

export function SelectionDot({ selected }: { selected: boolean }) {
  return <span aria-hidden="true" className={selected ? "selection-dot selection-dot--selected" : "selection-dot"} />;
}
