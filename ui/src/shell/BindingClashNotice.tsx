// Tells that another program holds a binding's combination, and offers to choose another.
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { Notice } from "../settings/Notice";
import { clashText, requestShortcutEdit, useBindingClashes } from "../settings/shortcuts/bindingClashes";

export function BindingClashNotice() {
  const { t } = useTranslation();
  const clashes = useBindingClashes();
  if (clashes.length === 0) return null;
  return (
    <div className="shell-clashes">
      {clashes.map((clash) => (
        <Notice key={clash.id} variant="warning">
          <p>{clashText(clash)}</p>
          <ActionButton variant="secondary" size="sm" onClick={() => requestShortcutEdit(clash.id)}>
            {t("settings.general.shortcut.chooseAnother", { defaultValue: "Choose another shortcut" })}
          </ActionButton>
        </Notice>
      ))}
    </div>
  );
}
