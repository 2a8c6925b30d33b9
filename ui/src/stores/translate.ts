// Texts for code outside components, through the page's one translation instance.
import i18next from "i18next";

export function translate(key: string, defaultValue: string, values: Record<string, unknown> = {}): string {
  const text = i18next.isInitialized ? i18next.t(key, { ...values, defaultValue }) : undefined;
  if (typeof text === "string") return text;
  return defaultValue.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name] ?? ""));
}
