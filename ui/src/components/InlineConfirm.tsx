import type { ReactNode } from "react";
import { ActionButton } from "./ActionButton";

interface InlineConfirmProps {
  className: string;
  label?: string;
  keepLabel: string;
  confirmLabel: string;
  onKeep: () => void;
  onConfirm: () => void;
  children?: ReactNode;
}

/** The second step of a destructive action, shown in place of the control that asked for it. */
export function InlineConfirm({
  className,
  label,
  keepLabel,
  confirmLabel,
  onKeep,
  onConfirm,
  children,
}: InlineConfirmProps) {
  return (
    <div className={className} role="group" aria-label={label}>
      {children}
      <ActionButton variant="secondary" size="sm" onClick={onKeep}>
        {keepLabel}
      </ActionButton>
      <ActionButton
        variant="danger"
        size="sm"
        onClick={() => {
          onKeep();
          onConfirm();
        }}
      >
        {confirmLabel}
      </ActionButton>
    </div>
  );
}
