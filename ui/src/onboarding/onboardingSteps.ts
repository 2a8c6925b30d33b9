// The onboarding's steps, their order both ways and their place on the progress bar.

export type Step = "welcome" | "appearance" | "permissions" | "model" | "refine" | "modes" | "tutorial";

const ORDER: readonly Step[] = ["welcome", "appearance", "permissions", "model", "refine", "modes", "tutorial"];

const PROGRESS_ENTRIES = [
  ["welcome", "Overview"],
  ["appearance", "Appearance"],
  ["permissions", "Permissions"],
  ["setup", "Model"],
  ["refine", "Refine"],
  ["modes", "Modes"],
  ["learn", "First Dictation"],
] as const;

export type ProgressEntry = (typeof PROGRESS_ENTRIES)[number];

const PROGRESS_OF: Partial<Record<Step, ProgressEntry[0]>> = { model: "setup", tutorial: "learn" };

/** Whether this platform has a permission step: only where the system asks for permissions. */
export function hasPermissionStep(platform: string | undefined): boolean {
  return platform === "macos" || platform === "windows";
}

/** The steps this platform shows, in order. */
export function shownSteps(platform: string | undefined): Step[] {
  return ORDER.filter((step) => step !== "permissions" || hasPermissionStep(platform));
}

/** The progress bar's entries for the steps this platform shows. */
export function progressEntries(platform: string | undefined): ProgressEntry[] {
  return PROGRESS_ENTRIES.filter(([id]) => id !== "permissions" || hasPermissionStep(platform));
}

/** The progress bar entry that stands for `step`. */
export function progressEntryOf(step: Step): ProgressEntry[0] {
  return PROGRESS_OF[step] ?? (step as ProgressEntry[0]);
}

// The nearest shown step from `step` in direction `by`; the permission step itself may be the
// starting point where it is not shown (a window opened for permissions only).
function shownFrom(step: Step, by: 1 | -1, platform: string | undefined): Step | null {
  const steps = shownSteps(platform);
  for (let at = ORDER.indexOf(step) + by; at >= 0 && at < ORDER.length; at += by) {
    if (steps.includes(ORDER[at])) return ORDER[at];
  }
  return null;
}

/** The step after `step`, or null when the onboarding is complete. */
export function nextStep(step: Step, permissionsOnly: boolean, platform: string | undefined): Step | null {
  if (permissionsOnly && step === "permissions") return null;
  return shownFrom(step, 1, platform);
}

/** The step before `step`, passing over the steps this platform does not show. */
export function previousStep(step: Step, platform: string | undefined): Step | null {
  return shownFrom(step, -1, platform);
}

/** Fill of the progress bar in percent, counting only the steps shown. */
export function progressFill(step: Step, platform: string | undefined): number {
  const steps = shownSteps(platform);
  return (Math.max(0, steps.indexOf(step)) / (steps.length - 1)) * 100;
}
