import "virtual:theme.css";
import "../styles/fonts";
import "../styles/visuallyHidden.css";
import "./overlay.css";
import { startPage } from "../pages/startPage";
import { RecordingOverlay } from "./RecordingOverlay";

startPage({ followsAppearance: false, content: <RecordingOverlay /> });
