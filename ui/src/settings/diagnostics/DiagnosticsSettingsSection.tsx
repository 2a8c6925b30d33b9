import { useTranslation } from "react-i18next";
import { FlaskConical } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { useSetting } from "../../stores/useSettings";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { SettingToggle } from "../SettingToggle";
import { DesktopRoutes } from "./DesktopRoutes";
import { FeatureHealthReport } from "./FeatureHealthReport";
import { RouteAnalysis } from "./RouteAnalysis";

// Commands the program's own command line has, for checking it from a terminal.
const CLI_COMMANDS = ["$ wim_dax health", "$ wim_dax models", "$ wim_dax --help"];

export function DiagnosticsSettingsSection() {
  const { t } = useTranslation();
  const labs = useSetting("experimental_enabled") === true;
  const debug = useSetting("debug_mode") === true;
  const text = (key: string, english: string) => t(`appSections.diagnostics.${key}`, { defaultValue: english });
  return (
    <div className="settings-section">
      <SectionHeader
        icon={<FlaskConical size={14} aria-hidden="true" />}
        tone="warning"
        eyebrow={t("appSections.hero.diagnostics.eyebrow", { defaultValue: "Advanced" })}
        title={t("appSections.hero.diagnostics.title", { defaultValue: "Labs & Diagnostics" })}
        description={t("appSections.hero.diagnostics.description", {
          defaultValue: "Try experimental features and inspect what Wim Dax is doing under the hood.",
        })}
        stats={[{ label: text("statLabs", "Labs"), value: labs ? text("statOn", "On") : text("statOff", "Off") }]}
        illustration={
          <HeaderIllustration>
            <pre className="terminal-lines">{CLI_COMMANDS.join("\n")}</pre>
          </HeaderIllustration>
        }
      />
      <SettingsGroup
        title={text("labsTitle", "Experimental Labs")}
        description={text("labsDescription", "Try in-progress features. They may change or disappear between updates.")}
      >
        <SettingToggle
          settingKey="experimental_enabled"
          label={["settings.advanced.experimentalToggle.label", "Labs features"]}
          description={[
            "settings.advanced.experimentalToggle.description",
            "In-development features, off by default. While on, Settings also lists Model Testing and Automation & Agents.",
          ]}
        />
      </SettingsGroup>
      <SettingsGroup
        title={text("technicalFeaturesTitle", "Technical features")}
        description={text(
          "technicalFeaturesDescription",
          "Control lower-level interface details used during development and diagnostics.",
        )}
      >
        <SettingToggle
          settingKey="show_technical_features"
          defaultValue
          label={["appSections.diagnostics.technicalFeaturesToggleLabel", "Show technical features"]}
          description={[
            "appSections.diagnostics.technicalFeaturesToggleDescription",
            "Shows extra diagnostic badges and technical context in user-facing surfaces.",
          ]}
        />
      </SettingsGroup>
      <SettingsGroup
        title={t("settings.diagnostics.desktopRoutes.groupTitle", { defaultValue: "Desktop session" })}
        description={t("settings.diagnostics.desktopRoutes.groupDescription", {
          defaultValue: "How dictated text reaches the application in front on this desktop.",
        })}
      >
        <DesktopRoutes />
      </SettingsGroup>
      <SettingsGroup
        title={t("settings.diagnostics.featureHealth.groupTitle", { defaultValue: "Feature health" })}
        description={t("settings.diagnostics.featureHealth.groupDescription", {
          defaultValue: "Run a visible check across app subsystems before sharing logs or asking for support.",
        })}
      >
        <FeatureHealthReport />
      </SettingsGroup>
      {debug && (
        <SettingsGroup
          title={text("developerTitle", "Developer tools")}
          description={text(
            "developerDescription",
            "Inspect log files, route analysis, and lower-level debugging when debug mode is on.",
          )}
        >
          <RouteAnalysis />
        </SettingsGroup>
      )}
    </div>
  );
}
