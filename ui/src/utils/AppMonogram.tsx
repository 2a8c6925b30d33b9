import { useAppIcon } from "./appIcons";
import { MONOGRAM_SIZES, monogramInitials, monogramTint, type MonogramSize } from "./appNames";

interface AppMonogramProps {
  name: string;
  bundleId: string;
  size?: MonogramSize;
}

/** The application's icon when the core has one, else its initials on a tint of its own. */
export function AppMonogram({ name, bundleId, size = "md" }: AppMonogramProps) {
  const icon = useAppIcon(bundleId);
  const { edge, font } = MONOGRAM_SIZES[size];
  if (icon) return <img className="app-monogram" src={icon} alt="" width={edge} height={edge} />;
  return (
    <span
      aria-hidden="true"
      className="app-monogram"
      style={{
        width: edge,
        height: edge,
        fontSize: font,
        background: `var(--app-monogram-tint-${monogramTint(bundleId)})`,
      }}
    >
      {monogramInitials(name, bundleId)}
    </span>
  );
}
