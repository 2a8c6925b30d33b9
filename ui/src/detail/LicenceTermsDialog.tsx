// Asks the user to accept a model's licence restrictions before its first download.
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { ModalFrame } from "../components/ModalFrame";
import { openUrl } from "../utils/openUrl";

export interface LicenceGate {
  label: string;
  terms: string;
  note?: string;
}

export function LicenceTermsDialog({
  modelName,
  gate,
  onCancel,
  onConfirm,
}: {
  modelName: string;
  gate: LicenceGate;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const { t } = useTranslation();
  const title = t("modelHub.licenseGate.title", { defaultValue: "Review the license of {{modelName}}", modelName });
  return (
    <ModalFrame
      label={title}
      className="phrase-key-dialog"
      initialFocus="button"
      onEscape={onCancel}
      onBackdrop={onCancel}
    >
      <h3>{title}</h3>
      <p>{gate.label}</p>
      {gate.note && <p>{gate.note}</p>}
      <button type="button" className="link-button" onClick={() => void openUrl(gate.terms)}>
        {t("modelHub.licenseGate.openTerms", { defaultValue: "Open license terms" })}
      </button>
      <div className="phrase-key-dialog__actions">
        <ActionButton variant="secondary" onClick={onCancel}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton onClick={onConfirm}>
          {t("modelHub.licenseGate.accept", { defaultValue: "Accept and download" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}
