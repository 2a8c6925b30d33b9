// Home: the first-dictation reminder, the activity cards and the history list.
import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { HistoryEntry } from "../bindings/types";
import { commands } from "../bindings/commands";
import { ActionButton } from "../components/ActionButton";
import { SegmentedControl } from "../components/SegmentedControl";
import { useShellEvent } from "../lib/useShellEvent";
import { useSetting } from "../stores/useSettings";
import { translate } from "../stores/translate";
import { useDictationStats } from "../utils/dictationStats";
import { useRefreshOnFocus } from "../voices/useRefreshOnFocus";
import { ActivityCards } from "./ActivityCards";
import { FirstDictationReminder } from "./FirstDictationReminder";
import { useFirstDictationState } from "./firstDictation";
import { loadHistoryAudio } from "./audioLoader";
import { useHistoryList } from "./historyList";
import { HistoryRow, useRowTexts, type UpdateEntry } from "./HistoryRow";
import { dayLabel, groupByDay, prepareDateLabels, shortcutText } from "./historyText";
import { homeInsights } from "./homeInsights";
import { TranscriptView } from "./TranscriptView";
import "./home.css";

function useAllEntries(): HistoryEntry[] {
  const [entries, setEntries] = useState<HistoryEntry[]>([]);
  const load = useCallback(async () => {
    try {
      const result = await commands.getHistoryEntries();
      if (result.status === "error") throw new Error(String(result.error));
      setEntries(result.data);
    } catch (error) {
      console.error("Failed to load home history insights:", error);
    }
  }, []);
  useEffect(() => void load(), [load]);
  useShellEvent("history-updated", () => void load());
  return entries;
}

function useFailureToasts() {
  useShellEvent<string>("history-save-failed", ({ payload }) => {
    console.error("History save failed:", payload);
    toast.error(
      translate("settings.history.saveFailed", "Failed to save recording to history: {{error}}", { error: payload }),
    );
  });
  useShellEvent<string>("field-snapshot-failed", ({ payload }) => {
    console.error("Field snapshot failed:", payload);
    toast.error(
      translate("settings.history.fieldObservation.failed", "Could not capture on-screen text: {{error}}", {
        error: payload,
      }),
    );
  });
}

// The last entry that could not be stored, shown until the history changes again (the held
// entry is saved, or anything else is).
function useSaveFailure(): string | null {
  const [failure, setFailure] = useState<string | null>(null);
  useShellEvent<string>("history-save-failed", ({ payload }) => setFailure(String(payload)));
  useShellEvent("history-updated", () => setFailure(null));
  return failure;
}

function HistorySkeleton() {
  return (
    <ul className="history-skeleton" aria-hidden="true">
      {[0, 1, 2].map((i) => (
        <li key={i} />
      ))}
    </ul>
  );
}

// Memoized: the cards' reads and the settings re-render the section, not its rows.
const HistoryGroups = memo(function HistoryGroups({
  entries,
  technical,
  onOpen,
  update,
}: {
  entries: HistoryEntry[];
  technical: boolean;
  onOpen: (id: number) => void;
  update: UpdateEntry;
}) {
  const { t, i18n } = useTranslation();
  const today = t("settings.history.today", { defaultValue: "Today" });
  const texts = useRowTexts();
  return (
    <div data-testid="history-entries">
      {groupByDay(entries).map((group) => (
        <section key={group.day} className="history-day">
          <h3 className="history-day__label">{dayLabel(group.entries[0].timestamp, i18n.language, today)}</h3>
          <ul className="history-day__rows">
            {group.entries.map((entry) => (
              <HistoryRow
                key={entry.id}
                entry={entry}
                technical={technical}
                texts={texts}
                onOpen={onOpen}
                update={update}
              />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
});

export function DictateHistorySection() {
  const { t, i18n } = useTranslation();
  const list = useHistoryList();
  const { stats } = useDictationStats();
  const allEntries = useAllEntries();
  const firstState = useFirstDictationState();
  const technical = useSetting("show_technical_features") !== false;
  const bindings = useSetting("bindings");
  const transcribe = bindings?.transcribe;
  const insights = useMemo(() => homeInsights(allEntries, i18n.language), [allEntries, i18n.language]);
  const [view, setView] = useState<"list" | "transcript">("list");
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const openTranscript = useCallback((id: number) => {
    setSelectedId(id);
    setView("transcript");
  }, []);
  const { load } = list;
  useFailureToasts();
  const saveFailure = useSaveFailure();
  useEffect(() => void load(true, true), [load]);
  useEffect(() => prepareDateLabels(i18n.language), [i18n.language]);
  useShellEvent("history-updated", () => void load(true));
  useRefreshOnFocus(() => void load(true));

  const switcher = (
    <SegmentedControl
      ariaLabel={t("settings.history.views", { defaultValue: "History views" })}
      value={view}
      onChange={(value) => setView(value === "transcript" ? "transcript" : "list")}
      items={[
        { value: "list", label: t("settings.history.listView", { defaultValue: "History" }) },
        { value: "transcript", label: t("settings.history.transcriptView", { defaultValue: "Transcript" }) },
      ]}
    />
  );

  if (view === "transcript") {
    return (
      <TranscriptView
        entries={list.entries}
        selectedId={selectedId}
        onSelect={setSelectedId}
        loadAudio={loadHistoryAudio}
        update={list.update}
        switcher={switcher}
      />
    );
  }

  return (
    <div className="home">
      {firstState === "no-history" && (
        <FirstDictationReminder shortcut={shortcutText(transcribe?.current_binding || transcribe?.default_binding)} />
      )}
      <ActivityCards stats={stats} insights={insights} />
      <div className="history-views">{switcher}</div>
      {saveFailure && (
        <p className="history-save-failed" role="alert">
          {t("settings.history.saveFailedNotice", {
            defaultValue:
              "A dictation could not be saved to history: {{error}}. Its text was delivered, and Wim Dax keeps it until it can be saved.",
            error: saveFailure,
          })}
        </p>
      )}
      {list.initialLoading ? (
        <HistorySkeleton />
      ) : list.entries.length === 0 && list.error ? (
        <div className="history-empty" role="alert">
          <p>{list.error}</p>
        </div>
      ) : list.entries.length === 0 ? (
        <div className="history-empty">
          <p>
            {t("settings.history.empty", {
              defaultValue: "No dictations yet. Start speaking to build your recent history.",
            })}
          </p>
          <p>
            {t("settings.history.emptyDescription", {
              defaultValue: "Your recordings and final text will appear here after you dictate.",
            })}
          </p>
        </div>
      ) : (
        <HistoryGroups entries={list.entries} technical={technical} onOpen={openTranscript} update={list.update} />
      )}
      {list.hasMore && (
        <ActionButton variant="secondary" disabled={list.loadingMore} onClick={() => void list.load(false)}>
          {list.loadingMore
            ? t("common.loadingEllipsis", { defaultValue: "Loading…" })
            : t("settings.history.loadMore", { defaultValue: "Load more" })}
        </ActionButton>
      )}
    </div>
  );
}
