import type { ReactNode } from "react";
import "./settings.css";

export type HeaderTone = "accent" | "info" | "success" | "warning" | "neutral";

export interface HeaderStat {
  label: string;
  value: string;
}

interface SectionHeaderProps {
  icon?: ReactNode;
  eyebrow: string;
  title: string;
  description: ReactNode;
  tone?: HeaderTone;
  stats?: HeaderStat[];
  action?: ReactNode;
  illustration?: ReactNode;
}

export function SectionHeader({
  icon,
  eyebrow,
  title,
  description,
  tone = "accent",
  stats,
  action,
  illustration,
}: SectionHeaderProps) {
  return (
    <header className={`section-header section-header--${tone}`}>
      <div className="section-header__body">
        <p className="section-header__eyebrow">
          {icon}
          {eyebrow}
        </p>
        <h2 className="section-header__title">{title}</h2>
        <p className="section-header__description">{description}</p>
        {stats && stats.length > 0 && (
          <dl className="section-header__stats">
            {stats.map((stat) => (
              <div key={stat.label} className="section-header__stat">
                <dt>{stat.label}</dt>
                <dd>{stat.value}</dd>
              </div>
            ))}
          </dl>
        )}
        {action}
      </div>
      {illustration && <div className="section-header__illustration">{illustration}</div>}
    </header>
  );
}

export function HeaderIllustration({ children }: { children: ReactNode }) {
  return (
    <div className="header-illustration" aria-hidden="true">
      {children}
    </div>
  );
}
