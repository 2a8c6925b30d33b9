import "virtual:theme.css";
import "../styles/fonts";
import "../styles/visuallyHidden.css";
import "./overlay.css";
import { startPage } from "../pages/startPage";
import { RecordingOverlay } from "./RecordingOverlay";
import { DrawnSignal, startWindowSurface } from "./windowSurface";

startWindowSurface();
startPage({ followsAppearance: false, content: <RecordingOverlay drawn={new DrawnSignal()} /> });
