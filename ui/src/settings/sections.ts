// The one lazily loaded unit that holds the settings sections.
export { GeneralAppSettingsSection } from "./general/GeneralAppSettingsSection";
