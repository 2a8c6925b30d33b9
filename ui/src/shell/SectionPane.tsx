// The content area: the section's header with its action slot, then the section itself.
import { Suspense } from "react";
import { useTranslation } from "react-i18next";
import type { DictationStats } from "../bindings/types";
import { EmptyState, SectionLoading } from "../components/SmallParts";
import { encouragementLine } from "../utils/dictationStats";
import { SectionBoundary } from "./SectionBoundary";
import { sectionContent } from "./sectionContent";
import { isMode, type SectionEntry, type View } from "./sections";

interface SectionPaneProps {
  entry: SectionEntry;
  view: View;
  stats: DictationStats | null;
}

function FailedSection({ title }: { title: string }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="shell-section-failed">
      <p>{t("appSections.common.sectionLoadFailedTitle", { defaultValue: "{{title}} could not load.", title })}</p>
      <p>
        {t("appSections.common.sectionLoadFailedDescription", {
          defaultValue: "Switch to another section and come back to try again. The reason is written to the log.",
        })}
      </p>
    </div>
  );
}

export function SectionPane({ entry, view, stats }: SectionPaneProps) {
  const { t } = useTranslation();
  const title = t(entry.labelKey, { defaultValue: entry.defaultLabel });
  const Content = sectionContent(entry.id);
  const panel = isMode(view)
    ? { role: "tabpanel", id: `primary-mode-panel-${view}`, "aria-labelledby": `primary-mode-tab-${view}` }
    : {};
  return (
    <section className="shell-section" data-section={entry.id} {...panel}>
      <header className="shell-section__header">
        <h2>{entry.id === "history" ? encouragementLine(stats) : title}</h2>
        <div id={`${entry.id}-section-actions`} />
      </header>
      <SectionBoundary sectionId={entry.id} fallback={<FailedSection title={title} />}>
        <Suspense fallback={<SectionLoading />}>{Content ? <Content /> : <EmptyState title={title} />}</Suspense>
      </SectionBoundary>
    </section>
  );
}
