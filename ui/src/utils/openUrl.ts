import { invoke } from "../lib/invoke";

/** Opens an address in the browser, or in the named application. */
export function openUrl(url: string, application?: string): Promise<void> {
  return invoke<void>("plugin:opener|open_url", application ? { url, with: application } : { url });
}
