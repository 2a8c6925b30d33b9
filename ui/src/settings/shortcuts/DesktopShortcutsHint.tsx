import { Notice } from "../Notice";
import { DesktopBindingAdvice, useDesktopKeepsShortcuts } from "./DesktopBindingAdvice";

// Where the desktop lets no program take keys for itself (Wayland without the portal's global
// shortcuts), the way to bind the desktop's own shortcuts instead.
export function DesktopShortcutsHint() {
  const routes = useDesktopKeepsShortcuts();
  if (!routes) return null;
  return (
    <Notice variant="info">
      <DesktopBindingAdvice routes={routes} />
    </Notice>
  );
}
