import type { ReactNode } from "react";
import { motion } from "motion/react";
import "./components.css";

export interface StatCard {
  label: string;
  value: ReactNode;
  detail?: ReactNode;
  icon?: ReactNode;
  accentColor?: string;
  title?: string;
}

interface StatCardGridProps {
  cards: StatCard[];
  layout?: "stats" | "capability";
  columns?: 3 | 4;
}

// Cards enter one after another, a little faster in the denser capability grid.
const STAGGER_SECONDS = { stats: 0.05, capability: 0.04 } as const;

export function StatCardGrid({ cards, layout = "stats", columns }: StatCardGridProps) {
  return (
    <div className={`stat-card-grid stat-card-grid--${layout}${columns ? ` stat-card-grid--cols-${columns}` : ""}`}>
      {cards.map((card, index) => (
        <motion.div
          key={card.label}
          className="stat-card"
          title={card.title}
          initial={{ opacity: 0, y: 6 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ delay: index * STAGGER_SECONDS[layout] }}
          style={card.accentColor ? { ["--stat-accent" as string]: card.accentColor } : undefined}
        >
          {card.icon && <span className="stat-card__icon">{card.icon}</span>}
          <span className="stat-card__label">{card.label}</span>
          <span className="stat-card__value">{card.value}</span>
          {card.detail && <span className="stat-card__detail">{card.detail}</span>}
        </motion.div>
      ))}
    </div>
  );
}
