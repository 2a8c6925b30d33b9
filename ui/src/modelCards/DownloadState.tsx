// The progress block of a card: a bar (or a sweep when the amount is unknown), the detail line
// and the cancel, retry and dismiss actions.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ActionButton } from "../components/ActionButton";
import { InlineConfirm } from "../components/InlineConfirm";

export interface DownloadStateProps {
  state: "downloading" | "extracting" | "failed" | "cancelled";
  title: string;
  progress?: number | null;
  detail?: string;
  error?: string;
  cancellable?: boolean;
  onCancel?: () => void;
  onRetry?: () => void;
  onDismiss?: () => void;
  // The retry button's own words, where "Try again" does not fit (a resumed download).
  retryLabel?: string;
}

export const clampProgress = (value: number) => Math.max(0, Math.min(100, value));

export function DownloadState({
  state,
  title,
  progress,
  detail,
  error,
  cancellable = true,
  onCancel,
  onRetry,
  onDismiss,
  retryLabel,
}: DownloadStateProps) {
  const { t } = useTranslation();
  const [confirming, setConfirming] = useState(false);
  const canCancel = state === "downloading" && cancellable && !!onCancel;
  // A transfer that can no longer be cancelled closes its own confirmation.
  useEffect(() => {
    if (!canCancel) setConfirming(false);
  }, [canCancel]);
  const ended = state === "failed" || state === "cancelled";
  const known = typeof progress === "number" && Number.isFinite(progress);
  return (
    <div className={`download-state download-state--${state}`} onClick={(event) => event.stopPropagation()}>
      <div className="download-state__head">
        <span className="download-state__title">{title}</span>
        {known && !ended && <span className="download-state__percent">{Math.round(clampProgress(progress))}%</span>}
      </div>
      {!ended && (
        <div
          className={known ? "download-state__bar" : "download-state__bar download-state__bar--sweep"}
          role="progressbar"
          aria-label={title}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={known ? Math.round(clampProgress(progress)) : undefined}
        >
          <span style={{ width: known ? `${clampProgress(progress)}%` : undefined }} />
        </div>
      )}
      {(error || detail) && (
        <p className={error ? "download-state__error" : "download-state__detail"}>{error ?? detail}</p>
      )}
      {canCancel && !confirming && (
        <ActionButton variant="outline" size="sm" onClick={() => setConfirming(true)}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
      )}
      {canCancel && confirming && (
        <InlineConfirm
          className="download-state__confirm"
          label={t("modelHub.download.cancelTitle", { defaultValue: "Cancel download?" })}
          keepLabel={t("modelHub.download.keepDownloading", { defaultValue: "Keep downloading" })}
          confirmLabel={t("modelHub.download.cancelDownload", { defaultValue: "Cancel download" })}
          onKeep={() => setConfirming(false)}
          onConfirm={() => onCancel?.()}
        >
          <strong>{t("modelHub.download.cancelTitle", { defaultValue: "Cancel download?" })}</strong>
          <p>
            {t("modelHub.download.cancelDescription", {
              defaultValue: "This stops the current transfer. You can start it again from this card.",
            })}
          </p>
        </InlineConfirm>
      )}
      {ended && onRetry && (
        <ActionButton variant="primary-soft" size="sm" onClick={onRetry}>
          {retryLabel ?? t("modelHub.download.retry", { defaultValue: "Try again" })}
        </ActionButton>
      )}
      {ended && onDismiss && (
        <ActionButton variant="outline" size="sm" onClick={onDismiss}>
          {t("modelHub.download.dismiss", { defaultValue: "Dismiss" })}
        </ActionButton>
      )}
    </div>
  );
}
