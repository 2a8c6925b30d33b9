// The narrow layout's line of dictation numbers.
import { useTranslation } from "react-i18next";
import type { DictationStats } from "../bindings/types";
import { compactNumber } from "./compactNumber";

export function StatsLine({ stats }: { stats: DictationStats | null }) {
  const { t } = useTranslation();
  if (!stats || stats.total_sessions === 0) {
    return <p className="shell-stats">{t("titleBar.noStats", { defaultValue: "No dictations yet" })}</p>;
  }
  const apps = stats.unique_app_count;
  const items = [
    stats.streak_days > 0 && t("titleBar.streak", { defaultValue: "{{count}}d streak", count: stats.streak_days }),
    t("titleBar.totalWords", { defaultValue: "{{count}} words", count: compactNumber(stats.total_words) }),
    stats.today_words > 0 &&
      t("titleBar.todayWords", { defaultValue: "{{count}} today", count: compactNumber(stats.today_words) }),
    apps > 0 &&
      t("titleBar.appsUsed", { defaultValue: apps === 1 ? "{{count}} app used" : "{{count}} apps used", count: apps }),
  ].filter(Boolean);
  return <p className="shell-stats">{items.join(" · ")}</p>;
}
