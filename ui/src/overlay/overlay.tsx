import "virtual:theme.css";
import "../styles/fonts";
import "./overlay.css";
import { startPage } from "../pages/startPage";
import { RecordingPill } from "./RecordingPill";

startPage({ followsAppearance: false, content: <RecordingPill /> });
