import { shellStart } from "../lib/shellStart";

export type Platform = "macos" | "windows" | "linux" | "unknown";

/** The operating system named in the start object; anything unknown counts as `unknown`. */
export function platform(): Platform {
  const named = shellStart()?.platform;
  return named === "macos" || named === "windows" || named === "linux" ? named : "unknown";
}
