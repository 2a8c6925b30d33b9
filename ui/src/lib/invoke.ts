// The bridge's own call: the raw value, or a rejection with the raw error.

import { transport, type Args } from "./transport";

export function invoke<T = unknown>(cmd: string, args: Args = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}
