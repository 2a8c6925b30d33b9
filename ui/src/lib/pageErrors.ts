// A page's own failures go to the program's log, where the user's log is, as well as to the
// console: a page seen by a user has no console open.
import { commands } from "../bindings/commands";

function describe(error: unknown): string {
  if (error instanceof Error)
    return error.stack?.includes(error.message) ? error.stack : `${error.message}\n${error.stack ?? ""}`;
  if (typeof error === "string") return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Logs `what` and the error; a log that cannot be written is left at the console. */
export function reportPageError(what: string, error: unknown): void {
  console.error(what, error);
  const message = `${what} ${describe(error)}`.trim();
  void commands.logPageError(message).catch(() => {});
}

/** Errors no part of the page caught, logged the same way. */
export function reportUncaughtPageErrors(): void {
  window.addEventListener("error", (event) => reportPageError("Uncaught error:", event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => reportPageError("Unhandled rejection:", event.reason));
}
