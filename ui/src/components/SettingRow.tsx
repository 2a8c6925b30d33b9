import { createContext, useContext, useId, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Info } from "lucide-react";
import { InfoTooltip } from "./InfoTooltip";
import { usePressOutside } from "./usePressOutside";
import "./components.css";

// The row's title, handed down as the default accessible label of the control inside it.
const RowLabel = createContext<string | undefined>(undefined);

export function useRowLabel(): string | undefined {
  return useContext(RowLabel);
}

interface SettingRowProps {
  title: string;
  description?: ReactNode;
  descriptionMode?: "tooltip" | "inline";
  layout?: "horizontal" | "stacked" | "compact";
  dense?: boolean;
  disabled?: boolean;
  tooltipPosition?: "top" | "bottom";
  children?: ReactNode;
}

export function SettingRow({
  title,
  description,
  descriptionMode = "tooltip",
  layout = "horizontal",
  dense = false,
  disabled = false,
  tooltipPosition = "top",
  children,
}: SettingRowProps) {
  const titleId = useId();
  return (
    <div
      className={[
        "setting-row",
        `setting-row--${layout}`,
        dense && "setting-row--dense",
        disabled && "setting-row--disabled",
      ]
        .filter(Boolean)
        .join(" ")}
      aria-disabled={disabled || undefined}
    >
      <div className="setting-row__text">
        <span id={titleId} className="setting-row__title">
          {title}
        </span>
        {description && descriptionMode === "tooltip" && (
          <DescriptionButton description={description} position={tooltipPosition} />
        )}
        {description && descriptionMode === "inline" && <p className="setting-row__description">{description}</p>}
      </div>
      <div className="setting-row__control">
        <RowLabel.Provider value={title}>{children}</RowLabel.Provider>
      </div>
    </div>
  );
}

function DescriptionButton({ description, position }: { description: ReactNode; position: "top" | "bottom" }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  usePressOutside(open, [button], () => setOpen(false));
  return (
    <>
      <button
        ref={button}
        type="button"
        className="setting-row__info"
        aria-label={t("common.moreInformation", { defaultValue: "More information" })}
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
        onPointerEnter={() => setOpen(true)}
        onPointerLeave={() => setOpen(false)}
      >
        <Info size={14} aria-hidden="true" />
      </button>
      {open && (
        <InfoTooltip target={button.current} position={position}>
          {description}
        </InfoTooltip>
      )}
    </>
  );
}

interface SettingsGroupProps {
  title?: string;
  description?: ReactNode;
  showTitle?: boolean;
  titleAction?: ReactNode;
  noCard?: boolean;
  children?: ReactNode;
}

export function SettingsGroup({
  title,
  description,
  showTitle = true,
  titleAction,
  noCard = false,
  children,
}: SettingsGroupProps) {
  return (
    <section className="settings-group" aria-label={title}>
      {showTitle && title && (
        <header className="settings-group__header">
          <h3 className="settings-group__title">{title}</h3>
          {titleAction}
        </header>
      )}
      {description && <p className="settings-group__description">{description}</p>}
      <div className={noCard ? "settings-group__rows" : "settings-group__rows settings-group__card"}>{children}</div>
    </section>
  );
}
