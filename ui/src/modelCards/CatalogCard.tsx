// The card every model catalogue shares: title with provider badge, badges, description, chips,
// footer facts, source links, one trailing action and the download state.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Download, ExternalLink, Trash2 } from "lucide-react";
import { ProviderIcon } from "../providers/ProviderIcon";
import { ActionButton, IconButton } from "../components/ActionButton";
import type { Chip } from "../components/modelChips";
import { DownloadState, type DownloadStateProps } from "./DownloadState";
import { UNSHORTENED_CHIPS } from "./modelChips";
import "./modelCards.css";

export interface CardBadge {
  id: string;
  label: string;
  detail?: string;
  tone?: "accent" | "success" | "muted";
}

export type CardAction =
  | { kind: "acquire"; sizeLabel: string; buttonLabel: string; onClick: () => void; disabled?: boolean }
  | { kind: "remove"; label: string; onClick: () => void; disabled?: boolean }
  | { kind: "custom"; node: ReactNode };

/** Makes the card's item the one in use: a visible button beside the card's other action. */
export interface UseAction {
  label: string;
  ariaLabel: string;
  onClick: () => void;
  disabled?: boolean;
}

export interface FooterConfirmation {
  message: string;
  buttons: { label: string; onClick: () => void; variant?: "primary" | "secondary" | "danger" }[];
}

export interface CatalogCardProps {
  title: string;
  providerId?: string;
  subline?: ReactNode;
  titleBadges?: ReactNode;
  headerBadges?: CardBadge[];
  description?: string;
  secondary?: ReactNode;
  chips?: Chip[];
  chipLimit?: number;
  footerMeta?: string[];
  sourceLinks?: { label: string; url: string }[];
  onOpenLink?: (url: string) => void;
  action?: CardAction;
  useAction?: UseAction;
  downloadState?: DownloadStateProps;
  footerExtra?: ReactNode | FooterConfirmation;
  variant?: "default" | "featured";
  active?: boolean;
  fillHeight?: boolean;
  onSelect?: () => void;
}

/** The first `limit` items and the rest, for a "+N" with the rest in its tooltip. */
export function splitVisible<T>(items: T[], limit: number): [T[], T[]] {
  return [items.slice(0, limit), items.slice(limit)];
}

const isConfirmation = (extra: unknown): extra is FooterConfirmation =>
  typeof extra === "object" && extra !== null && "message" in extra && "buttons" in extra;

function Overflow({ hidden }: { hidden: string[] }) {
  if (hidden.length === 0) return null;
  return (
    <span className="catalog-card__overflow" title={hidden.join("\n")}>
      +{hidden.length}
    </span>
  );
}

function ChipList({ chips, limit }: { chips: Chip[]; limit: number }) {
  const [shown, hidden] = splitVisible(chips, limit);
  return (
    <ul className="catalog-card__chips">
      {shown.map((chip) => (
        <li
          key={chip.id}
          className={`chip chip--${chip.variant}${UNSHORTENED_CHIPS.has(chip.id) ? " chip--full" : ""}`}
          title={chip.detail ? `${chip.label} — ${chip.detail}` : chip.label}
        >
          {chip.icon}
          {chip.label}
        </li>
      ))}
      <Overflow hidden={hidden.map((chip) => chip.label)} />
    </ul>
  );
}

function ActionSlot({ action }: { action: CardAction }) {
  const { t } = useTranslation();
  if (action.kind === "custom") return <>{action.node}</>;
  if (action.kind === "remove") {
    return (
      <IconButton
        tone="danger"
        aria-label={action.label}
        title={action.label}
        disabled={action.disabled}
        onClick={action.onClick}
      >
        <Trash2 size={16} aria-hidden="true" />
      </IconButton>
    );
  }
  return (
    <span className="catalog-card__acquire">
      <span className="catalog-card__size">{action.sizeLabel}</span>
      {/* No tooltip: one left standing after a failed download would cover its error. */}
      <ActionButton size="sm" aria-label={action.buttonLabel} disabled={action.disabled} onClick={action.onClick}>
        <Download size={14} aria-hidden="true" />
        {t("common.download", { defaultValue: "Download" })}
      </ActionButton>
    </span>
  );
}

export function CatalogCard(props: CatalogCardProps) {
  const { t } = useTranslation();
  const [badges, moreBadges] = splitVisible(props.headerBadges ?? [], 2);
  const [meta] = splitVisible(props.footerMeta ?? [], 3);
  const selectable = !!props.onSelect;
  return (
    <article
      className={[
        "catalog-card",
        `catalog-card--${props.variant ?? "default"}`,
        props.active && "catalog-card--active",
        props.fillHeight && "catalog-card--fill",
        selectable && "catalog-card--selectable",
      ]
        .filter(Boolean)
        .join(" ")}
      style={props.fillHeight ? { minHeight: 176 } : undefined}
      onClick={props.onSelect}
    >
      {/* The card's own button lies under its content, so that no control sits inside another;
          its click reaches the card's handler. */}
      {selectable && (
        <button type="button" className="catalog-card__select" aria-label={props.title} aria-pressed={!!props.active} />
      )}
      <header className="catalog-card__header">
        {props.providerId !== undefined && <ProviderIcon providerId={props.providerId} size="md" />}
        <span className="catalog-card__title">{props.title}</span>
        {props.titleBadges}
        <span className="catalog-card__badges">
          {badges.map((badge) => (
            <span key={badge.id} className={`card-badge card-badge--${badge.tone ?? "muted"}`} title={badge.detail}>
              {badge.label}
            </span>
          ))}
          <Overflow hidden={moreBadges.map((badge) => badge.label)} />
        </span>
      </header>
      {props.subline && <p className="catalog-card__subline">{props.subline}</p>}
      {props.description && <p className="catalog-card__description">{props.description}</p>}
      {props.secondary}
      {props.chips && props.chips.length > 0 && <ChipList chips={props.chips} limit={props.chipLimit ?? 6} />}
      <footer className="catalog-card__footer" onClick={(event) => event.stopPropagation()}>
        {meta.length > 0 && <span className="catalog-card__meta">{meta.join(" · ")}</span>}
        {(props.sourceLinks ?? []).slice(0, 2).map((link) => (
          <IconButton
            key={link.url}
            aria-label={t("modelHub.openSource", { defaultValue: "Open {{source}}", source: link.label })}
            title={link.url}
            onClick={() => props.onOpenLink?.(link.url)}
          >
            <ExternalLink size={14} aria-hidden="true" />
          </IconButton>
        ))}
        {props.useAction && !props.downloadState && (
          <ActionButton
            size="sm"
            className="catalog-card__use"
            aria-label={props.useAction.ariaLabel}
            disabled={props.useAction.disabled}
            onClick={props.useAction.onClick}
          >
            {props.useAction.label}
          </ActionButton>
        )}
        {props.action && !props.downloadState && <ActionSlot action={props.action} />}
      </footer>
      {props.downloadState && <DownloadState {...props.downloadState} />}
      {isConfirmation(props.footerExtra) ? (
        <div
          className="catalog-card__confirm"
          role="group"
          aria-label={t("modelHub.actionConfirmation", { defaultValue: "Confirm action" })}
          onClick={(event) => event.stopPropagation()}
        >
          <p>{props.footerExtra.message}</p>
          {props.footerExtra.buttons.map((button) => (
            <ActionButton key={button.label} size="sm" variant={button.variant ?? "secondary"} onClick={button.onClick}>
              {button.label}
            </ActionButton>
          ))}
        </div>
      ) : (
        props.footerExtra
      )}
    </article>
  );
}
