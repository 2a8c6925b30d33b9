// Texts for code outside components, through the page's translation instance.
import type { TFunction } from "i18next";
import { getI18n } from "react-i18next";

const fill = (text: string, values: Record<string, unknown>) =>
  text.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name] ?? ""));

/** The page's translator (the last one started), or the English defaults when none is. */
export function pageTranslate(): TFunction {
  const instance = getI18n();
  if (instance?.isInitialized) return instance.t;
  return ((key: string, options?: Record<string, unknown>) => {
    const english =
      options?.count === 1 && typeof options.defaultValue_one === "string"
        ? options.defaultValue_one
        : options?.defaultValue;
    return typeof english === "string" ? fill(english, options!) : key;
  }) as unknown as TFunction;
}

export function translate(key: string, defaultValue: string, values: Record<string, unknown> = {}): string {
  return pageTranslate()(key, { ...values, defaultValue }) as string;
}
