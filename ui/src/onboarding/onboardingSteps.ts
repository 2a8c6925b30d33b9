// The onboarding's steps, their order both ways and their place on the progress bar.

export type Step = "welcome" | "appearance" | "permissions" | "model" | "refine" | "modes" | "tutorial";

const ORDER: readonly Step[] = ["welcome", "appearance", "permissions", "model", "refine", "modes", "tutorial"];

export const PROGRESS_ENTRIES = [
  ["welcome", "Overview"],
  ["appearance", "Appearance"],
  ["permissions", "Permissions"],
  ["setup", "Model"],
  ["refine", "Refine"],
  ["modes", "Modes"],
  ["learn", "First Dictation"],
] as const;

/** Whether this platform has a permission step: only where the system asks for permissions. */
export function hasPermissionStep(platform: string | undefined): boolean {
  return platform === "macos" || platform === "windows";
}

/** The step after `step`, or null when the onboarding is complete. */
export function nextStep(step: Step, permissionsOnly: boolean): Step | null {
  if (permissionsOnly && step === "permissions") return null;
  return ORDER[ORDER.indexOf(step) + 1] ?? null;
}

/** The step before `step`; a platform without the permission step goes back over it. */
export function previousStep(step: Step, platform: string | undefined): Step | null {
  const before = ORDER[ORDER.indexOf(step) - 1] ?? null;
  if (before === "permissions" && !hasPermissionStep(platform)) return "appearance";
  return before;
}

/** Fill of the progress bar in percent. */
export function progressFill(step: Step): number {
  return (ORDER.indexOf(step) / 6) * 100;
}
