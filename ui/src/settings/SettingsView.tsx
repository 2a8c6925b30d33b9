import { Component, lazy, Suspense, type ReactNode } from "react";
import { SectionLoading } from "../components/SmallParts";
import { Notice } from "./Notice";
import "./settings.css";
import type { UpdateChecker } from "./about/updateChecker";

export const SETTINGS_SECTIONS = [
  "general", "shortcuts", "recording-devices", "output-paste", "corrections-settings", "ai-setup",
  "model-testing", "screen-context", "privacy", "legal-model-terms", "automation-agents", "diagnostics", "about",
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number];

type SectionUnit = typeof import("./sections");

// The unit loads the first time any section is shown; each section picks its export from it.
const unit = () => import("./sections");
const section = (pick: (loaded: SectionUnit) => (props: SectionProps) => ReactNode) =>
  lazy(async () => ({ default: pick(await unit()) }));

interface SectionProps {
  updateChecker?: UpdateChecker;
}

const SECTIONS: Partial<Record<SettingsSectionId, ReturnType<typeof section>>> = {
  general: section((u) => u.GeneralAppSettingsSection),
  shortcuts: section((u) => u.ShortcutsSettingsSection),
  "recording-devices": section((u) => u.RecordingDevicesSettingsSection),
  "output-paste": section((u) => u.OutputPasteSettingsSection),
  "corrections-settings": section((u) => u.CorrectionsSettingsSection),
  "ai-setup": section((u) => u.AISetupSettingsSection),
  "model-testing": section((u) => u.ModelTestingSection),
  "screen-context": section((u) => u.ScreenContextSettingsSection),
  privacy: section((u) => u.PrivacyStorageSettingsSection),
  "legal-model-terms": section((u) => u.LegalModelTermsSection),
  "automation-agents": section((u) => u.AutomationAgentsSettingsSection),
  diagnostics: section((u) => u.DiagnosticsSettingsSection),
  about: section((u) => u.AboutSection),
};

class SectionBoundary extends Component<{ children: ReactNode }, { failed: Error | null }> {
  state = { failed: null as Error | null };
  static getDerivedStateFromError(failed: Error) {
    return { failed };
  }
  render() {
    if (this.state.failed) return <Notice>{this.state.failed.message}</Notice>;
    return this.props.children;
  }
}

/** The section to show; the About section's update control reads the main window's update store. */
export function SettingsView({ section: id, updateChecker }: { section: SettingsSectionId; updateChecker?: UpdateChecker }) {
  const Section = SECTIONS[id];
  if (!Section) return null;
  return (
    <SectionBoundary key={id}>
      <Suspense fallback={<SectionLoading />}>
        <Section updateChecker={updateChecker} />
      </Suspense>
    </SectionBoundary>
  );
}
