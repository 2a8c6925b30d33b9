import { startStyledPage } from "../pages/styledPage";
import { modelStore } from "../stores/useModelStore";
import { settingsStore } from "../stores/useSettings";
import { DetailPage } from "./DetailPage";

void modelStore().initialize();
void settingsStore().initialize();
startStyledPage(<DetailPage />);
