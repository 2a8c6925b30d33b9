// The two dialogs before a restricted speech model downloads: the publisher's terms, and the
// Hugging Face token a gated repository needs. The token is only held while typed.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { HuggingFaceTokenStatus } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { ModalFrame } from "../../components/ModalFrame";
import type { TermsGate } from "./modelAccess";

interface TermsProps {
  modelName: string;
  gate: TermsGate | null;
  busy: boolean;
  onOpenTerms: () => void;
  onCancel: () => void;
  onConfirm: (voiceConsent: boolean) => void;
}

export function ModelTermsDialog({ modelName, gate, busy, onOpenTerms, onCancel, onConfirm }: TermsProps) {
  const { t } = useTranslation();
  const [usage, setUsage] = useState(false);
  const [consent, setConsent] = useState(false);
  useEffect(() => {
    setUsage(false);
    setConsent(false);
  }, [modelName, gate]);
  if (!gate) return null;
  const publisherName =
    gate.publisherName ?? t("modelAccess.publisherFallback", { defaultValue: "the model publisher" });
  const commercial = gate.kind === "commercial_license_required";
  const title = commercial
    ? t("modelAccess.commercialTitle", { defaultValue: "Commercial license required" })
    : t("modelAccess.termsTitle", { defaultValue: "License acknowledgement required" });
  const close = () => !busy && onCancel();
  return (
    <ModalFrame
      label={title}
      className="listen-dialog listen-dialog--terms"
      initialFocus="button"
      onEscape={close}
      onBackdrop={close}
      escapeDisabled={busy}
    >
      <h2>{title}</h2>
      <p>
        {commercial
          ? t("modelAccess.commercialLead", {
              defaultValue:
                "{{modelName}} requires a separate commercial license or written agreement from {{publisherName}} before download or use in Wim Dax.",
              modelName,
              publisherName,
            })
          : t("modelAccess.termsLead", {
              defaultValue:
                "{{modelName}} is distributed under {{licenseLabel}}. Review the publisher terms before downloading or using it.",
              modelName,
              licenseLabel: gate.licenseLabel,
            })}
      </p>
      <p className="listen-status">
        {commercial
          ? t("modelAccess.commercialNote", {
              defaultValue:
                "Wim Dax does not grant this license. Continue only if you already have a commercial license or written permission that allows this model to be downloaded and used through Wim Dax on this device.",
            })
          : gate.kind === "custom_review"
            ? t("modelAccess.customNote", {
                defaultValue:
                  "This model uses a custom or gated license. Download only if your intended use is allowed by the publisher terms, or you have obtained separate written permission.",
              })
            : t("modelAccess.nonCommercialNote", {
                defaultValue:
                  "This model appears restricted to permitted non-commercial, research, or personal use. For business, paid, workplace, client, or redistributed use, obtain a separate license from the model publisher before using it.",
              })}
      </p>
      {gate.note && <p className="listen-note">{gate.note}</p>}
      <ActionButton variant="secondary" size="sm" onClick={onOpenTerms}>
        {t("modelAccess.openTerms", { defaultValue: "Open model terms" })}
      </ActionButton>
      <label className="listen-check">
        <input type="checkbox" checked={usage} onChange={(event) => setUsage(event.target.checked)} />
        {commercial
          ? t("modelAccess.confirmCommercial", {
              defaultValue:
                "I confirm I have the required commercial license or written permission from {{publisherName}} for my intended use of this model.",
              publisherName,
            })
          : gate.kind === "custom_review"
            ? t("modelAccess.confirmCustom", {
                defaultValue:
                  "I confirm my intended use is allowed by the publisher terms, or I have obtained any required separate permission.",
              })
            : t("modelAccess.confirmNonCommercial", {
                defaultValue:
                  "I understand this model is restricted to permitted non-commercial, research, or personal use unless I obtain separate rights from the publisher.",
              })}
      </label>
      {gate.requiresVoiceConsent && (
        <label className="listen-check">
          <input type="checkbox" checked={consent} onChange={(event) => setConsent(event.target.checked)} />
          {t("modelAccess.voiceConsent", {
            defaultValue: "I confirm I own or have permission to use any reference voice audio I provide.",
          })}
        </label>
      )}
      <p className="listen-note">
        {t("modelAccess.storedLocally", {
          defaultValue:
            "Wim Dax stores this acknowledgement locally. It does not verify, upload, or manage license documents, and it does not grant rights from the publisher.",
        })}
      </p>
      <div className="listen-dialog__actions">
        <ActionButton variant="secondary" disabled={busy} onClick={onCancel}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton
          disabled={busy || !usage || (gate.requiresVoiceConsent && !consent)}
          aria-busy={busy || undefined}
          onClick={() => onConfirm(consent)}
        >
          {t("modelAccess.continue", { defaultValue: "Continue" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}

interface AccessProps {
  modelName: string;
  status: HuggingFaceTokenStatus | null;
  draft: string;
  error: string | null;
  busy: boolean;
  onDraft: (token: string) => void;
  onOpenAccessPage: () => void;
  onClearToken: () => void;
  onCancel: () => void;
  onConfirm: () => void;
}

export function HuggingFaceAccessDialog({
  modelName,
  status,
  draft,
  error,
  busy,
  onDraft,
  onOpenAccessPage,
  onClearToken,
  onCancel,
  onConfirm,
}: AccessProps) {
  const { t } = useTranslation();
  const title = t("modelAccess.hfTitle", { defaultValue: "Hugging Face access required" });
  const configured = !!status?.configured;
  const typed = draft.trim() !== "";
  const close = () => !busy && onCancel();
  return (
    <ModalFrame
      label={title}
      className="listen-dialog listen-dialog--access"
      initialFocus="#hf-token"
      onEscape={close}
      onBackdrop={close}
      escapeDisabled={busy}
    >
      <h2>{title}</h2>
      <p>
        {t("modelAccess.hfLead", {
          defaultValue:
            "{{modelName}} is gated by its publisher. Accept the model terms with your Hugging Face account, then save your own read token so Wim Dax can download the weights into its local model store.",
          modelName,
        })}
      </p>
      <h3>{t("modelAccess.step1", { defaultValue: "1. Accept the publisher terms" })}</h3>
      <p className="listen-note">
        {t("modelAccess.step1Detail", {
          defaultValue: "Hugging Face only grants gated-model access to the account that accepts the terms.",
        })}
      </p>
      <ActionButton variant="secondary" size="sm" onClick={onOpenAccessPage}>
        {t("modelAccess.openAccess", { defaultValue: "Open access page" })}
      </ActionButton>
      <h3>{t("modelAccess.step2", { defaultValue: "2. Create a token once" })}</h3>
      <p className="listen-note">
        {t("modelAccess.step2Detail", {
          defaultValue:
            "On Hugging Face, choose Fine-grained, name it Wim Dax Model Downloads, then check only Read access to contents of all public gated repos you can access. Leave Write, Inference, Billing, Jobs, and Webhooks off.",
        })}
      </p>
      <p className="listen-note">
        {t("modelAccess.step2After", {
          defaultValue:
            "After the token is saved here, the next gated model only needs its terms accepted; then return to Wim Dax and click Download with saved token.",
        })}
      </p>
      <h3>{t("modelAccess.step3", { defaultValue: "3. Paste token in Wim Dax" })}</h3>
      <input
        id="hf-token"
        type="password"
        autoComplete="off"
        aria-label={t("modelAccess.tokenField", { defaultValue: "Hugging Face token" })}
        placeholder={
          configured
            ? t("modelAccess.tokenSaved", { defaultValue: "Leave blank to use the saved token" })
            : t("modelAccess.tokenPaste", { defaultValue: "Paste a token (hf_…)" })
        }
        value={draft}
        onChange={(event) => onDraft(event.target.value)}
      />
      {configured ? (
        <p className="listen-toolbar">
          <span>
            {t("modelAccess.savedToken", {
              defaultValue: "Saved token: {{source}}",
              source: status?.source
                ? String(status.source).replace(/_/g, " ")
                : t("modelAccess.configured", { defaultValue: "configured" }),
            })}
          </span>
          <ActionButton variant="secondary" size="sm" disabled={busy} onClick={onClearToken}>
            {t("modelAccess.clearToken", { defaultValue: "Clear token" })}
          </ActionButton>
        </p>
      ) : (
        <p className="listen-note">
          {t("modelAccess.noToken", { defaultValue: "No Hugging Face token is saved in Wim Dax." })}
        </p>
      )}
      {error && (
        <p role="alert" className="story-job__error">
          {error}
        </p>
      )}
      <div className="listen-dialog__actions">
        <ActionButton variant="secondary" disabled={busy} onClick={onCancel}>
          {t("common.cancel", { defaultValue: "Cancel" })}
        </ActionButton>
        <ActionButton disabled={busy || (!typed && !configured)} aria-busy={busy || undefined} onClick={onConfirm}>
          {typed
            ? t("modelAccess.saveAndDownload", { defaultValue: "Save token and download" })
            : t("modelAccess.downloadWithSaved", { defaultValue: "Download with saved token" })}
        </ActionButton>
      </div>
    </ModalFrame>
  );
}
