import { useTranslation } from "react-i18next";
import { Bot } from "lucide-react";
import { SettingsGroup } from "../../components/SettingRow";
import { HeaderIllustration, SectionHeader } from "../SectionHeader";
import { LocalApiPanel } from "./LocalApiPanel";

const ROUTES = [
  "GET /v1/health",
  "GET /v1/model-platform",
  "GET /v1/settings/schema",
  "POST /v1/settings/patch",
  "POST /v1/settings/command",
  "POST /v1/settings/shortcut",
  "GET /v1/audio/devices",
  "POST /v1/audio/microphone",
  "POST /v1/audio/transcribe-file",
  "POST /v1/audio/clean",
  "POST /v1/audio/enhance",
  "POST /v1/dictation/start",
  "POST /v1/dictation/stop",
  "POST /v1/transcribe",
  "POST /v1/tts/synthesize",
  "POST /v1/tts/presets",
  "POST /v1/voice-clone/import-sample",
  "POST /v1/voice-clone/synthesize",
  "POST /v1/voice-changer/convert",
  "POST /v1/reader/export-audio",
  "POST /v1/story/render-sync",
  "GET /v1/ocr/models",
  "POST /v1/refine/preview",
];

export function AutomationAgentsSettingsSection() {
  const { t } = useTranslation();
  const text = (key: string, english: string) => t(`appSections.automationAgents.${key}`, { defaultValue: english });
  return (
    <div className="settings-section">
      <SectionHeader
        icon={<Bot size={14} aria-hidden="true" />}
        tone="info"
        eyebrow={text("eyebrow", "Automation")}
        title={text("title", "Automation & Agents")}
        description={text(
          "description",
          "Connect local scripts, shortcuts, and agent clients to Wim Dax without exposing the API beyond this computer.",
        )}
        stats={[
          { label: text("surfaceLabel", "Surface"), value: text("surfaceValue", "Loopback") },
          { label: text("authLabel", "Auth"), value: text("authValue", "Token") },
        ]}
        illustration={
          <HeaderIllustration>
            <pre className="terminal-lines">{ROUTES.join("\n")}</pre>
          </HeaderIllustration>
        }
      />
      <SettingsGroup
        title={text("localApiTitle", "Local API")}
        description={text(
          "localApiDescription",
          "Token-gated loopback access for local automation. The token is stored in the OS credential store and only revealed when you copy it.",
        )}
      >
        <LocalApiPanel />
      </SettingsGroup>
    </div>
  );
}
