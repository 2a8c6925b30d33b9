import { startStyledPage } from "../pages/styledPage";
import { MainShell } from "../shell/MainShell";
import { modelStore } from "../stores/useModelStore";
import { settingsStore } from "../stores/useSettings";

// Both stores begin reading before the first render, so sections find them filling.
void modelStore().initialize();
void settingsStore().initialize();
startStyledPage(<MainShell />);
