// A translated text whose <bold>, <code> and <mono> markers become elements made here; the
// placeholder values are put in afterwards as text, so nothing in them is ever markup.

import { Fragment, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

const MARKER = /<(bold|code|mono)>([\s\S]*?)<\/\1>/g;
const PLACEHOLDER = /\{\{\s*([\w.]+)\s*\}\}/g;

export type Values = Record<string, unknown>;

export function fillPlaceholders(text: string, values: Values): string {
  return text.replace(PLACEHOLDER, (whole, name: string) => (name in values ? String(values[name]) : whole));
}

export function markedNodes(template: string, values: Values): ReactNode[] {
  const nodes: ReactNode[] = [];
  let at = 0;
  for (const match of template.matchAll(MARKER)) {
    nodes.push(fillPlaceholders(template.slice(at, match.index), values));
    const inner = fillPlaceholders(match[2], values);
    const key = nodes.length;
    nodes.push(match[1] === "bold" ? <strong key={key}>{inner}</strong> : <code key={key}>{inner}</code>);
    at = match.index + match[0].length;
  }
  nodes.push(fillPlaceholders(template.slice(at), values));
  return nodes.filter((node) => node !== "");
}

interface Props {
  i18nKey: string;
  values?: Values;
  defaultValue?: string;
}

export function MarkedText({ i18nKey, values = {}, defaultValue }: Props) {
  const { t } = useTranslation();
  const count = typeof values.count === "number" ? values.count : undefined;
  const template = t(i18nKey, { count, defaultValue, skipInterpolation: true }) as string;
  return <Fragment>{markedNodes(template, values)}</Fragment>;
}
