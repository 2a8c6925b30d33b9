import type { DictationStats } from "../bindings/types";

export type EncouragementState =
  | "ready"
  | "bigVoiceDay"
  | "streakStrong"
  | "acrossApps"
  | "wordsFlowing"
  | "inYourFlow"
  | "niceMomentum"
  | "welcomeBack";

export const ENCOURAGEMENT_TEXTS: Record<EncouragementState, string> = {
  ready: "Ready when you are",
  bigVoiceDay: "You are moving fast today",
  streakStrong: "Your streak is holding strong",
  acrossApps: "Wim Dax is working across your apps",
  wordsFlowing: "Your words are really adding up",
  inYourFlow: "Dictation is part of your flow",
  niceMomentum: "You have momentum today",
  welcomeBack: "Pick up where you left off",
};

type Stats = Pick<
  DictationStats,
  "total_sessions" | "total_words" | "today_words" | "streak_days" | "unique_app_count"
>;

// Checked in order; the first that holds names the line.
const RULES: [EncouragementState, (s: Stats) => boolean][] = [
  ["bigVoiceDay", (s) => s.today_words >= 500],
  ["streakStrong", (s) => s.streak_days >= 3],
  ["acrossApps", (s) => s.unique_app_count >= 3],
  ["wordsFlowing", (s) => s.total_words >= 5000],
  ["inYourFlow", (s) => s.total_sessions >= 10],
  ["niceMomentum", (s) => s.today_words > 0],
];

export function encouragementState(stats: Stats | null | undefined): EncouragementState {
  if (!stats || stats.total_sessions === 0) return "ready";
  return RULES.find(([, holds]) => holds(stats))?.[0] ?? "welcomeBack";
}

export function encouragementKey(state: EncouragementState): string {
  return `appSections.homeHeader.encouragement.${state}`;
}
