import type { ReactNode } from "react";
import { AlertCircle, CheckCircle2, Info, TriangleAlert } from "lucide-react";
import "./settings.css";

export type NoticeVariant = "error" | "info" | "warning" | "success";

const ICONS = { error: AlertCircle, info: Info, warning: TriangleAlert, success: CheckCircle2 };

/** An error is announced at once; the other variants wait for a pause. */
export function Notice({
  variant = "error",
  contained = false,
  children,
}: {
  variant?: NoticeVariant;
  contained?: boolean;
  children: ReactNode;
}) {
  const Icon = ICONS[variant];
  return (
    <div
      role={variant === "error" ? "alert" : "status"}
      aria-live={variant === "error" ? "assertive" : "polite"}
      className={`notice notice--${variant}${contained ? " notice--contained" : ""}`}
    >
      <Icon size={16} aria-hidden="true" />
      <div>{children}</div>
    </div>
  );
}
