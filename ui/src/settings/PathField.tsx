import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";

interface PathFieldProps {
  path: string;
  onOpen: () => void;
  disabled?: boolean;
  ariaLabel?: string;
}

export function PathField({ path, onOpen, disabled = false, ariaLabel }: PathFieldProps) {
  const { t } = useTranslation();
  return (
    <div className="path-field">
      <input
        className="path-field__path"
        readOnly
        value={path}
        aria-label={ariaLabel ?? t("ui.pathDisplay.pathLabel", { defaultValue: "Filesystem path" })}
      />
      <ActionButton variant="outline" size="sm" disabled={disabled} onClick={onOpen}>
        {t("common.open", { defaultValue: "Open" })}
      </ActionButton>
    </div>
  );
}
