// The one lazily loaded unit that holds the settings sections.
export { GeneralAppSettingsSection } from "./general/GeneralAppSettingsSection";
export { ShortcutsSettingsSection } from "./shortcuts/ShortcutsSettingsSection";
export { RecordingDevicesSettingsSection } from "./recording/RecordingDevicesSettingsSection";
export { OutputPasteSettingsSection } from "./output/OutputPasteSettingsSection";
export { CorrectionsSettingsSection } from "./corrections/CorrectionsSettingsSection";
export { PrivacyStorageSettingsSection } from "./privacy/PrivacyStorageSettingsSection";
export { ScreenContextSettingsSection } from "./screen/ScreenContextSettingsSection";
export { LegalModelTermsSection } from "./legal/LegalModelTermsSection";
export { AboutSection } from "./about/AboutSection";
export { DiagnosticsSettingsSection } from "./diagnostics/DiagnosticsSettingsSection";
export { AutomationAgentsSettingsSection } from "./diagnostics/AutomationAgentsSettingsSection";
export { AISetupSettingsSection } from "./ai/AISetupSettingsSection";
export { ModelTestingSection } from "../modelTesting/ModelTestingSection";
