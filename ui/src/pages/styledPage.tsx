// The pages that follow the appearance settings: the main window and the detail view.

import "virtual:theme.css";
import "../styles/fonts";
import "../styles/page.css";
import type { ReactNode } from "react";
import { startPage } from "./startPage";

export function startStyledPage(content: ReactNode) {
  startPage({ followsAppearance: true, content });
}
