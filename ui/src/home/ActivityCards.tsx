// The strip of four cards: streak, words, today and apps, each with an insight line.
import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { DictationStats } from "../bindings/types";
import { compactNumber } from "../shell/compactNumber";
import { useAppIcon } from "../utils/appIcons";
import type { HomeInsights } from "./homeInsights";

function TopApp({ name, bundleId }: { name: string; bundleId: string | null }) {
  const icon = useAppIcon(bundleId);
  return (
    <span className="home-card__app">
      {icon ? (
        <img src={icon} alt="" width={20} height={20} />
      ) : (
        <span className="home-card__tile" aria-hidden="true">
          {name.charAt(0).toUpperCase()}
        </span>
      )}
      {name}
    </span>
  );
}

interface Card {
  label: string;
  value: string;
  detail: React.ReactNode;
  accent: string;
  tooltip: string;
}

export function ActivityCards({ stats, insights }: { stats: DictationStats | null; insights: HomeInsights }) {
  const { t } = useTranslation();
  const notYet = t("appSections.homeStats.notYet", { defaultValue: "Not yet" });
  const streak = stats?.streak_days ?? 0;
  const total = stats?.total_words ?? 0;
  const today = stats?.today_words ?? 0;
  const apps = stats?.unique_app_count ?? 0;
  const topApp = stats?.top_app_name;
  const cards: Card[] = [
    {
      label: t("titleBar.streakLabel", { defaultValue: "Streak" }),
      value: String(streak),
      detail: t("appSections.homeStats.mostActiveDay", {
        defaultValue: "Most active: {{day}}",
        day: insights.day ?? notYet,
      }),
      accent: "var(--voice)",
      tooltip: t("titleBar.streak", { defaultValue: "{{count}}d streak", count: streak }),
    },
    {
      label: t("titleBar.totalWordsLabel", { defaultValue: "Words" }),
      value: compactNumber(total),
      detail: t("appSections.homeStats.favoriteWord", {
        defaultValue: "Fav word: {{word}}",
        word: insights.word ?? notYet,
      }),
      accent: "var(--accent)",
      tooltip: t("titleBar.totalWords", { defaultValue: "{{count}} words", count: total }),
    },
    {
      label: t("titleBar.todayLabel", { defaultValue: "Today" }),
      value: compactNumber(today),
      detail: t("appSections.homeStats.mostActiveTime", {
        defaultValue: "Most active: {{time}}",
        time: insights.time ?? notYet,
      }),
      accent: "var(--success)",
      tooltip: t("titleBar.todayWords", { defaultValue: "{{count}} today", count: today }),
    },
    {
      label: t("titleBar.appsLabel", { defaultValue: "Apps" }),
      value: compactNumber(apps),
      detail: topApp ? (
        <>
          {t("appSections.homeStats.mostUsed", { defaultValue: "Most used:" })}{" "}
          <TopApp name={topApp} bundleId={stats?.top_app_bundle_id ?? null} />
        </>
      ) : (
        t("appSections.homeStats.mostUsedApp", { defaultValue: "Most used: {{app}}", app: insights.app ?? notYet })
      ),
      accent: "var(--accent-gold)",
      tooltip: t("titleBar.appsUsed", { defaultValue: "{{count}} apps used", count: apps }),
    },
  ];
  return (
    <div
      className="home-cards"
      role="group"
      aria-label={t("titleBar.recentActivity", { defaultValue: "Recent activity" })}
    >
      {cards.map((card) => (
        <div
          key={card.label}
          className="home-card"
          title={card.tooltip}
          style={{ "--home-card-accent": card.accent } as CSSProperties}
        >
          <p className="home-card__label">{card.label}</p>
          <p className="home-card__value">{card.value}</p>
          <p className="home-card__detail">{card.detail}</p>
        </div>
      ))}
    </div>
  );
}
