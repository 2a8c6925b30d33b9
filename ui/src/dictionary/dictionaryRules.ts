// How the dictionary reads the stored corrections: their auto-apply state, which view holds them,
// their groups by written form, and the chips' texts.
import type { CorrectionAutoApply, StoredCorrection } from "../bindings/types";
import { translate } from "../stores/translate";

export type DictionaryView = "dictionary" | "corrections";

/** The stored record, or what the page assumes for a row that came without one. */
export function autoApply(correction: StoredCorrection): CorrectionAutoApply {
  if (correction.auto_apply) return correction.auto_apply;
  const approved = correction.user_approved;
  return {
    status: approved ? "manual" : "candidate",
    eligible: approved,
    effective_confidence: approved ? 1 : correction.confidence,
    min_frequency: 3,
    min_confidence: 0.74,
    confirmations_remaining: approved ? 0 : Math.max(0, 3 - correction.frequency),
  };
}

// Where a row came from when it was learned from the user's edits rather than given by the user.
const LEARNED_KINDS = new Set<string>(["observed_edit", "auto_learned"]);

// A learned row stays with the corrections, applied or not, until the user approves it.
const isLearned = (correction: StoredCorrection) =>
  !correction.user_approved && LEARNED_KINDS.has(correction.source_kind);

export function viewOf(correction: StoredCorrection): DictionaryView {
  if (isLearned(correction)) return "corrections";
  const apply = autoApply(correction);
  const inDictionary =
    correction.user_approved || apply.eligible || (apply.status === "disabled" && apply.confirmations_remaining === 0);
  return inDictionary ? "dictionary" : "corrections";
}

// Bundle ids compare without case and accents.
const bundleKey = (id: string) => id.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();

export function cleanBundleIds(ids: string[]): string[] {
  const seen = new Set<string>();
  const kept: string[] = [];
  for (const raw of ids) {
    const id = raw.trim();
    if (!id || seen.has(bundleKey(id))) continue;
    seen.add(bundleKey(id));
    kept.push(id);
  }
  return kept;
}

export const sameBundle = (a: string, b: string) => bundleKey(a) === bundleKey(b);

export interface CorrectionGroup {
  key: string;
  corrected: string;
  members: StoredCorrection[];
  allActive: boolean;
  disabledApps: string[];
  newest: number;
}

export function groupCorrections(corrections: StoredCorrection[], view: DictionaryView): CorrectionGroup[] {
  const byWritten = new Map<string, StoredCorrection[]>();
  for (const correction of corrections) {
    if (viewOf(correction) !== view) continue;
    const key = correction.corrected.toLowerCase();
    const members = byWritten.get(key);
    if (members) members.push(correction);
    else byWritten.set(key, [correction]);
  }
  return [...byWritten.values()]
    .map((members) => ({
      key: members
        .map((member) => member.id)
        .sort((a, b) => a - b)
        .join("-"),
      corrected: members[0].corrected,
      members,
      allActive: members.every((member) => member.is_active),
      disabledApps: cleanBundleIds(members.flatMap((member) => member.disabled_bundle_ids ?? [])),
      newest: Math.max(...members.map((member) => member.last_seen)),
    }))
    .sort((a, b) => b.newest - a.newest);
}

export function matchesSearch(group: CorrectionGroup, query: string): boolean {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return true;
  return (
    group.corrected.toLowerCase().includes(wanted) ||
    group.members.some((member) => member.original.toLowerCase().includes(wanted))
  );
}

export type Tone = "success" | "accent" | "neutral" | "warning" | "muted";

const STATUS_KEY = "settings.corrections.dictionary.entryStatus";

export function statusChip(correction: StoredCorrection): { text: string; tooltip: string; tone: Tone } {
  const apply = autoApply(correction);
  const chip = (key: string, text: string, tooltip: string, tone: Tone, values: Record<string, unknown> = {}) => ({
    text: translate(`${STATUS_KEY}.${key}`, text, values),
    tooltip: translate(`${STATUS_KEY}.${key}Tooltip`, tooltip, values),
    tone,
  });
  switch (apply.status) {
    case "manual":
      return chip("manual", "Manual", "Manually approved. Applies whenever enabled.", "success");
    case "active":
      return chip("active", "Auto", "Auto-learned and eligible to apply.", "accent");
    case "candidate":
      if (apply.confirmations_remaining > 0) {
        return chip(
          "needs",
          "Needs {{count}}",
          "Needs {{count}} more confirmation(s) before auto-applying.",
          "neutral",
          { count: apply.confirmations_remaining },
        );
      }
      return chip("learning", "Learning", "Still learning before auto-applying.", "neutral");
    case "low_confidence":
      return chip(
        "lowConfidence",
        "Low conf",
        "Seen enough times, but confidence is below the auto-apply threshold.",
        "warning",
      );
    case "blocked":
      return chip(
        "blocked",
        "Review",
        "Will not auto-apply because it looks like a rewrite, partial capture, or unsafe correction.",
        "warning",
      );
    case "disabled":
      return chip("disabled", "Off", "Disabled. This correction will not apply.", "muted");
    default:
      return chip("unknown", "Learning", "Learning status unavailable.", "neutral");
  }
}

const SOURCES: Record<string, [string, string]> = {
  manual: ["manual", "Manual"],
  observed_edit: ["observedEdit", "Observed edit"],
  imported: ["imported", "Imported"],
};

export function sourceChip(correction: StoredCorrection): { text: string; tooltip: string } {
  const [key, fallback] = SOURCES[correction.source_kind] ?? ["learned", "Learned"];
  const text = translate(`settings.corrections.dictionary.source.${key}`, fallback);
  const confidence = Math.round(100 * (correction.auto_apply?.effective_confidence ?? correction.confidence ?? 0));
  const tooltip = translate(
    "settings.corrections.dictionary.sourceTooltip",
    "{{source}} correction. Seen {{frequency}} time(s). Confidence {{confidence}}%.",
    {
      source: text,
      frequency: correction.frequency,
      confidence,
    },
  );
  return { text, tooltip };
}

export function importMessage(imported: number, skipped: number): string {
  if (skipped > 0)
    return translate(
      "settings.corrections.dictionary.importedSkipped",
      "Imported {{count}} dictionary entries. Skipped {{skipped}}.",
      { count: imported, skipped },
    );
  return translate("settings.corrections.dictionary.imported", "Imported {{count}} corrections.", { count: imported });
}

export function learningBanner(payload: { status?: string; correctionsAdded?: number; appName?: string | null }): {
  tone: "success" | "warning";
  text: string;
} {
  if (payload.status === "captured") {
    const count = Math.max(1, payload.correctionsAdded ?? 0);
    const text =
      count === 1
        ? translate(
            "settings.corrections.dictionary.learnedOne",
            "Learned one correction. It is active in your Dictionary.",
          )
        : translate(
            "settings.corrections.dictionary.learnedMany",
            "Learned {{count}} corrections. They are active in your Dictionary.",
            { count },
          );
    return { tone: "success", text };
  }
  const app = (payload.appName ?? "").trim();
  const text = app
    ? translate(
        "settings.corrections.dictionary.unreadableApp",
        "Wim Dax could not read the text field in {{appName}}, so edits there may not be learned. You can still add the correction with Add new.",
        { appName: app },
      )
    : translate(
        "settings.corrections.dictionary.unreadable",
        "Wim Dax could not read the destination text field, so edits there may not be learned. You can still add the correction with Add new.",
      );
  return { tone: "warning", text };
}
