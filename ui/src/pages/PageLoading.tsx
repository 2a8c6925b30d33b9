// The centred spinner a window shows while its content is not there yet.

import { useTranslation } from "react-i18next";

export function PageLoading() {
  const { t } = useTranslation();
  return (
    <div className="page-loading" role="status">
      <span className="page-loading__spinner" aria-hidden="true" />
      <span className="visually-hidden">{t("common.loading", { defaultValue: "Loading" })}</span>
    </div>
  );
}
