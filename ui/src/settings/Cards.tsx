import type { ReactNode } from "react";
import { ArrowRight } from "lucide-react";
import "./settings.css";

interface CardGridProps {
  title?: string;
  description?: string;
  columns?: 1 | 2;
  children: ReactNode;
}

export function CardGrid({ title, description, columns = 1, children }: CardGridProps) {
  return (
    <section className="card-grid" aria-label={title}>
      {title && <h3 className="card-grid__title">{title}</h3>}
      {description && <p className="card-grid__description">{description}</p>}
      <div className={`card-grid__cards card-grid__cards--${columns}`}>{children}</div>
    </section>
  );
}

interface LinkCardProps {
  icon?: ReactNode;
  title: string;
  description: string;
  destination: string;
  onClick: () => void;
}

export function LinkCard({ icon, title, description, destination, onClick }: LinkCardProps) {
  return (
    <button type="button" className="link-card" onClick={onClick}>
      {icon && <span className="link-card__icon">{icon}</span>}
      <span className="link-card__text">
        <span className="link-card__title">
          {title} <ArrowRight size={14} aria-hidden="true" />
        </span>
        <span className="link-card__description">{description}</span>
      </span>
      <span className="link-card__destination">{destination}</span>
    </button>
  );
}

interface StatTileProps {
  label: string;
  value: string;
  icon?: ReactNode;
  tone?: "accent" | "success" | "warning" | "neutral" | "info";
  hint?: string;
}

export function StatTile({ label, value, icon, tone = "neutral", hint }: StatTileProps) {
  return (
    <div className={`stat-tile stat-tile--${tone}`} data-tone={tone}>
      {icon && <span className="stat-tile__icon">{icon}</span>}
      <span className="stat-tile__label">{label}</span>
      <strong className="stat-tile__value">{value}</strong>
      {hint && <span className="stat-tile__hint">{hint}</span>}
    </div>
  );
}
