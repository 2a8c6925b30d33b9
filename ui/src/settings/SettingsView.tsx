import { Component, useEffect, useState, type ReactNode } from "react";
import { SectionLoading } from "../components/SmallParts";
import { reportPageError } from "../lib/pageErrors";
import { Notice } from "./Notice";
import "./settings.css";
import type { UpdateChecker } from "./about/updateChecker";

export const SETTINGS_SECTIONS = [
  "general",
  "shortcuts",
  "recording-devices",
  "output-paste",
  "corrections-settings",
  "ai-setup",
  "model-testing",
  "screen-context",
  "privacy",
  "legal-model-terms",
  "automation-agents",
  "diagnostics",
  "about",
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number];

type SectionUnit = typeof import("./sections");

interface SectionProps {
  updateChecker?: UpdateChecker;
}

// Each section picks its export from the unit.
const SECTIONS: Partial<Record<SettingsSectionId, (unit: SectionUnit) => (props: SectionProps) => ReactNode>> = {
  general: (u) => u.GeneralAppSettingsSection,
  shortcuts: (u) => u.ShortcutsSettingsSection,
  "recording-devices": (u) => u.RecordingDevicesSettingsSection,
  "output-paste": (u) => u.OutputPasteSettingsSection,
  "corrections-settings": (u) => u.CorrectionsSettingsSection,
  "ai-setup": (u) => u.AISetupSettingsSection,
  "model-testing": (u) => u.ModelTestingSection,
  "screen-context": (u) => u.ScreenContextSettingsSection,
  privacy: (u) => u.PrivacyStorageSettingsSection,
  "legal-model-terms": (u) => u.LegalModelTermsSection,
  "automation-agents": (u) => u.AutomationAgentsSettingsSection,
  diagnostics: (u) => u.DiagnosticsSettingsSection,
  about: (u) => u.AboutSection,
};

type Loaded = { unit: SectionUnit } | { failed: Error };
let loaded: Loaded | null = null;
let loading: Promise<void> | null = null;

const loadUnit = () =>
  (loading ??= import("./sections").then(
    (unit) => void (loaded = { unit }),
    (error: unknown) => {
      reportPageError("The settings sections failed to load:", error);
      loaded = { failed: error instanceof Error ? error : new Error(String(error)) };
    },
  ));

// The unit loads the first time any section is shown, into state rather than through a lazy
// component: React holds a Suspense boundary's retried content back until 300 ms after its
// fallback appeared, and the first section shown waited for that.
function useSectionUnit(): Loaded | null {
  // A unit that failed to load is asked for again when a section is shown anew.
  useState(() => {
    if (loaded && "failed" in loaded) [loaded, loading] = [null, null];
  });
  const [, setSettled] = useState(loaded !== null);
  // Asked for while rendering, as a lazy component does, so the fetch does not wait for effects.
  const pending = loaded ? null : loadUnit();
  useEffect(() => {
    if (!pending) return;
    let active = true;
    void pending.then(() => active && setSettled(true));
    return () => {
      active = false;
    };
  }, [pending]);
  return loaded;
}

class SectionBoundary extends Component<{ children: ReactNode }, { failed: Error | null }> {
  state = { failed: null as Error | null };
  static getDerivedStateFromError(failed: Error) {
    return { failed };
  }
  componentDidCatch(error: unknown) {
    reportPageError("A settings section failed to load:", error);
  }
  render() {
    if (this.state.failed) return <Notice>{this.state.failed.message}</Notice>;
    return this.props.children;
  }
}

/** The section to show; the About section's update control reads the main window's update store. */
export function SettingsView({
  section: id,
  updateChecker,
}: {
  section: SettingsSectionId;
  updateChecker?: UpdateChecker;
}) {
  const unit = useSectionUnit();
  const pick = SECTIONS[id];
  if (!pick) return null;
  if (!unit) return <SectionLoading />;
  if ("failed" in unit) return <Notice>{unit.failed.message}</Notice>;
  const Section = pick(unit.unit);
  return (
    <SectionBoundary key={id}>
      <Section updateChecker={updateChecker} />
    </SectionBoundary>
  );
}
