// The envelope a page tests instead of catching a refusal.

export type CommandResult<T, E> = { status: "ok"; data: T } | { status: "error"; error: E };

// A refusal becomes the envelope; an Error (the bridge or the page's own script) stays thrown.
export async function toResult<T, E>(call: Promise<T>): Promise<CommandResult<T, E>> {
  try {
    return { status: "ok", data: await call };
  } catch (reason) {
    if (reason instanceof Error) throw reason;
    return { status: "error", error: reason as E };
  }
}

// The answer's data, or its refusal thrown as an Error, for code that reports failures itself.
export async function dataOf<T>(call: Promise<CommandResult<T, string>>): Promise<T> {
  const result = await call;
  if (result.status === "error") throw new Error(String(result.error));
  return result.data;
}
