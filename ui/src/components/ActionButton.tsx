import type { ButtonHTMLAttributes, ReactNode } from "react";
import "./components.css";

export type ActionButtonVariant = "primary" | "primary-soft" | "outline" | "control" | "secondary" | "danger";
export type ActionButtonSize = "sm" | "md" | "lg" | "icon" | "icon-sm" | "icon-xs";

interface ActionButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ActionButtonVariant;
  size?: ActionButtonSize;
  children?: ReactNode;
}

export function ActionButton({
  variant = "primary",
  size = "md",
  className,
  type = "button",
  ...rest
}: ActionButtonProps) {
  return (
    <button
      type={type}
      className={["action-button", `action-button--${variant}`, `action-button--${size}`, className]
        .filter(Boolean)
        .join(" ")}
      {...rest}
    />
  );
}

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  tone?: "default" | "confirm" | "danger";
  active?: boolean;
  children?: ReactNode;
}

export function IconButton({ tone = "default", active = false, className, type = "button", ...rest }: IconButtonProps) {
  return (
    <button
      type={type}
      data-active={active || undefined}
      className={["icon-button", `icon-button--${tone}`, active && "icon-button--active", className]
        .filter(Boolean)
        .join(" ")}
      {...rest}
    />
  );
}
