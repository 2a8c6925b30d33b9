import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Eye, ScanText, ShieldCheck } from "lucide-react";
import type { ScreenContextDiagnostics } from "../../bindings/types";
import { ActionButton } from "../../components/ActionButton";
import { SettingsGroup } from "../../components/SettingRow";
import { translate } from "../../stores/translate";
import { useSetting } from "../../stores/useSettings";
import { StatTile } from "../Cards";
import { Notice } from "../Notice";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingDropdown } from "../SettingDropdown";
import { SettingSlider } from "../SettingSlider";
import { SettingToggle } from "../SettingToggle";
import { ExclusionList } from "./ExclusionList";
import { useScreenDiagnostics } from "./useScreenDiagnostics";

const ms = (value: number) => `${Math.round(value)} ms`;

const STATUS_TEXT: Record<string, readonly [string, string]> = {
  ready: ["statusReady", "Ready"],
  disabled: ["statusDisabled", "Disabled"],
  excluded_app: ["statusExcluded", "Current app excluded"],
  paused_idle: ["statusPausedIdle", "Paused while idle"],
};

// Statuses in which the loop does not capture; the latest capture's health does not apply.
const NOT_CAPTURING = new Set(["disabled", "excluded_app", "paused_idle", "permission_denied"]);

const HEALTH_BADGE: Record<string, readonly [string, string]> = {
  live: ["previewBadgeOn", "Live"],
  slow: ["previewBadgeSlow", "Slow"],
  failing: ["previewBadgeFailing", "Failing"],
};

const HEALTH_STATUS: Record<string, readonly [string, string]> = {
  live: ["statusReady", "Ready"],
  slow: ["statusSlow", "Slow"],
  failing: ["statusFailing", "Failing"],
};

/** How the latest capture went while captures run: live, slow or failing; null otherwise. */
function captureHealth(enabled: boolean, diagnostics: ScreenContextDiagnostics | null): string | null {
  if (!enabled || !diagnostics || NOT_CAPTURING.has(diagnostics.status)) return null;
  return diagnostics.capture_health ?? null;
}

// Whether the screen can be read here: a capture read it, a capture (or the session's missing
// route) was refused with the reason in last_error, or nothing has been tried yet.
type Access = "granted" | "denied" | "unknown";

function accessOf(diagnostics: ScreenContextDiagnostics | null): Access {
  if (diagnostics?.has_screen_permission) return "granted";
  return diagnostics?.last_error && diagnostics.status === "permission_denied" ? "denied" : "unknown";
}

const ACCESS_TEXT: Record<Access, readonly [string, string]> = {
  granted: ["captureAvailable", "Available"],
  denied: ["captureUnavailable", "Not available"],
  unknown: ["captureNotTried", "Not tried yet"],
};

function statusText(status: string | undefined, health: string | null): readonly [string | null, string] {
  if (status === "permission_denied") return ACCESS_TEXT.denied;
  if (health && HEALTH_STATUS[health]) return HEALTH_STATUS[health];
  if (!status) return ["statusUnknown", "Unknown"];
  return STATUS_TEXT[status] ?? [null, status];
}

const choices = (group: string, rows: readonly (readonly [string, string])[]) =>
  rows.map(([value, english]) => ({ value, label: translate(`settings.screenContext.${group}.${value}`, english) }));

export function ScreenContextSettingsSection() {
  const { t } = useTranslation();
  const enabled = useSetting("screen_context_enabled") ?? true;
  const pauseOnIdle = useSetting("screen_context_pause_on_idle") ?? true;
  const diagnostics = useScreenDiagnostics();
  const [advanced, setAdvanced] = useState(false);
  const off = !enabled;
  const text = (key: string, english: string, values = {}) =>
    t(`settings.screenContext.${key}`, { defaultValue: english, ...values });
  const access = accessOf(diagnostics);
  const [accessKey, accessEnglish] = ACCESS_TEXT[access];
  const accessText = text(accessKey, accessEnglish);
  const status = diagnostics?.status;
  const health = captureHealth(enabled, diagnostics);
  const [statusKey, statusEnglish] = statusText(status, health);
  const capturing = enabled && !(status && NOT_CAPTURING.has(status));
  const [badgeKey, badgeEnglish] = capturing
    ? (HEALTH_BADGE[health ?? "live"] ?? HEALTH_BADGE.live)
    : enabled && access === "denied"
      ? ["previewBadgeUnavailable", "Unavailable"]
      : ["previewBadgeOff", "Paused"];
  const badge = t(`appSections.screenContext.${badgeKey}`, { defaultValue: badgeEnglish });
  const troubled = health === "slow" || health === "failing";
  const statusTone = troubled
    ? "warning"
    : status === "ready" || health === "live"
      ? "success"
      : status === "disabled"
        ? "neutral"
        : "warning";
  return (
    <div className="settings-section">
      <SectionHeader
        icon={<ScanText size={14} aria-hidden="true" />}
        tone={enabled ? "accent" : "neutral"}
        eyebrow={t("appSections.hero.screenContext.eyebrow", { defaultValue: "Context" })}
        title={t("appSections.hero.screenContext.title", { defaultValue: "Screen Context" })}
        description={t("appSections.hero.screenContext.description", {
          defaultValue: "Let Wim Dax read visible text locally so names and jargon on screen are spelled right.",
        })}
        stats={[
          {
            label: t("appSections.screenContext.captureStat", { defaultValue: "Capture" }),
            value: badge,
          },
          {
            label: t("appSections.screenContext.captureAccessStat", { defaultValue: "Screen capture" }),
            value: accessText,
          },
        ]}
        illustration={
          <HeaderIllustration>
            <div className="mock-window mock-window--highlight">
              <span className={badgeKey === "previewBadgeOn" ? "chip chip--success" : "chip"}>{badge}</span>
            </div>
          </HeaderIllustration>
        }
      />
      <Notice variant="info">
        {text(
          "assistiveConsentNotice",
          "Screen Context is optional assistive OCR. When enabled, Wim Dax reads the visible text of the screen locally, where the desktop lets it, so dictated names, jargon, and phrase keys need fewer manual corrections. You can pause it, exclude apps, or turn it off here.",
        )}
      </Notice>
      {/* The desktop has no setting that grants a capture: the core's sentence says what it lacks. */}
      {enabled && access === "denied" && (
        <div className="warning-card" data-testid="screen-capture-unavailable">
          <strong>
            {t("appSections.screenContext.captureUnavailableTitle", {
              defaultValue: "Screen capture is not available here",
            })}
          </strong>
          <p>{diagnostics?.last_error}</p>
        </div>
      )}
      <SettingsGroup>
        <SettingToggle
          settingKey="screen_context_enabled"
          defaultValue
          label={["settings.screenContext.enabledLabel", "Enable Screen Context"]}
        />
      </SettingsGroup>
      <SettingsGroup title={text("cadenceTitle", "Capture cadence")}>
        <SettingDropdown
          settingKey="context_capture_mode"
          fallback="always_frequent"
          disabled={off}
          title={text("captureModeLabel", "Capture mode")}
          options={choices("captureMode", [
            ["always_frequent", "Always, frequently"],
            ["adaptive_cache", "Adaptive cache"],
            ["mostly_on_demand", "Mostly on demand"],
          ])}
        />
        <SettingDropdown
          settingKey="screen_context_ocr_quality"
          fallback="balanced"
          disabled={off}
          title={text("ocrQualityLabel", "Recognition quality")}
          options={choices("ocrQuality", [
            ["fast", "Fast"],
            ["balanced", "Balanced"],
            ["accurate", "Accurate"],
          ])}
        />
      </SettingsGroup>
      <ActionButton variant="secondary" size="sm" aria-expanded={advanced} onClick={() => setAdvanced((open) => !open)}>
        {t("appSections.screenContext.advancedToggle", { defaultValue: "Advanced" })}
      </ActionButton>
      {advanced && (
        <>
          <SettingsGroup title={text("advancedTitle", "Recognition")}>
            <SettingDropdown
              settingKey="screen_context_ocr_engine"
              fallback="native_then_backup"
              disabled={off}
              title={text("ocrEngineLabel", "Recognition engine")}
              options={choices("ocrEngine", [
                ["native_then_backup", "Native, then backup"],
                ["auto", "Auto"],
                ["native_only", "Native only"],
                ["backup_only", "Backup only"],
              ])}
            />
            <SettingSlider
              settingKey="screen_context_ocr_timeout_ms"
              fallback={700}
              min={200}
              max={2000}
              step={50}
              round
              format={ms}
              disabled={off}
              label={text("timeoutLabel", "Recognition timeout")}
            />
            <SettingSlider
              settingKey="screen_context_stale_threshold_ms"
              fallback={2500}
              min={500}
              max={5000}
              step={100}
              round
              format={ms}
              disabled={off}
              label={text("staleLabel", "Recency window")}
            />
          </SettingsGroup>
          <SettingsGroup title={text("budgetTitle", "Context budget")}>
            <SettingSlider
              settingKey="screen_context_token_budget"
              fallback={400}
              min={100}
              max={1200}
              step={25}
              round
              format={(v) => `${Math.round(v)} units`}
              disabled={off}
              label={text("tokenBudgetLabel", "Token budget")}
            />
            <SettingToggle
              settingKey="screen_context_pause_on_idle"
              defaultValue
              disabled={off}
              label={["settings.screenContext.pauseOnIdleLabel", "Pause when idle"]}
            />
            <SettingSlider
              settingKey="screen_context_idle_threshold_ms"
              fallback={60000}
              scale={1000}
              min={10}
              max={600}
              step={5}
              round
              format={(seconds) => text("idleThresholdValue", "{{seconds}} s", { seconds: Math.round(seconds) })}
              disabled={off || !pauseOnIdle}
              label={text("idleThresholdLabel", "Idle threshold")}
            />
          </SettingsGroup>
        </>
      )}
      <ExclusionList disabled={off} />
      <div className="stat-tiles">
        <StatTile
          icon={<Eye size={14} aria-hidden="true" />}
          tone={statusTone}
          label={text("statusLabel", "Capture status")}
          value={statusKey ? text(statusKey, statusEnglish) : statusEnglish}
          hint={troubled ? (diagnostics?.capture_health_reason ?? undefined) : undefined}
        />
        <StatTile
          icon={<ShieldCheck size={14} aria-hidden="true" />}
          tone={access === "granted" ? "success" : access === "denied" ? "warning" : "neutral"}
          label={text("captureAccessLabel", "Screen capture")}
          value={accessText}
        />
      </div>
    </div>
  );
}
