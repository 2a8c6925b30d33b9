// The Reader's page view of a PDF: each page as the program renders it, with the passage being
// read shaded and its current word marked.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { LoaderCircle } from "lucide-react";
import type { ReaderRenderedPage } from "../bindings/types";
import { commands } from "../bindings/commands";
import { boxStyle, findPassage, hintedPage } from "./readerPages";

const RENDER_SCALE = 2;
const NEAR_PX = 800;

export interface RenderedPages {
  pages: ReadonlyMap<number, ReaderRenderedPage>;
  rendering: ReadonlySet<number>;
  errors: ReadonlyMap<number, string>;
  render: (index: number, force?: boolean) => void;
}

interface PageState {
  documentId: string | null;
  pages: Map<number, ReaderRenderedPage>;
  rendering: Set<number>;
  errors: Map<number, string>;
}

const emptyPages = (documentId: string | null): PageState => ({
  documentId,
  pages: new Map(),
  rendering: new Set(),
  errors: new Map(),
});

/** The rendered pages of one document; a render answering after another document opened is dropped. */
export function useRenderedPages(documentId: string | null, onError: (message: string) => void): RenderedPages {
  const { t } = useTranslation();
  const [held, setHeld] = useState<PageState>(() => emptyPages(documentId));
  const state = held.documentId === documentId ? held : emptyPages(documentId);
  const current = useRef(documentId);
  current.current = documentId;
  const known = useRef(state);
  known.current = state;
  const inFlight = useRef(new Set<string>());

  // Changes made for a document that is no longer open are dropped.
  const change = useCallback((id: string, edit: (state: PageState) => void) => {
    setHeld((before) => {
      const next: PageState =
        before.documentId === id
          ? {
              ...before,
              pages: new Map(before.pages),
              rendering: new Set(before.rendering),
              errors: new Map(before.errors),
            }
          : emptyPages(id);
      edit(next);
      return next;
    });
  }, []);

  const render = useCallback(
    (index: number, force = false) => {
      const id = current.current;
      const key = `${id}:${index}`;
      const { pages, errors } = known.current;
      if (!id || inFlight.current.has(key) || (!force && (pages.has(index) || errors.has(index)))) return;
      inFlight.current.add(key);
      change(id, (next) => {
        next.rendering.add(index);
        next.errors.delete(index);
      });
      void commands
        .renderReaderPage(id, index, RENDER_SCALE)
        .then((result) => {
          if (result.status === "error") throw new Error(String(result.error));
          return { page: result.data, error: null };
        })
        .catch((failure: unknown) => ({
          page: null,
          error:
            (failure instanceof Error ? failure.message : typeof failure === "string" ? failure : "") ||
            t("dictate.reader.page.renderFailed", { defaultValue: "Failed to render Reader page." }),
        }))
        .then(({ page, error }) => {
          inFlight.current.delete(key);
          if (current.current !== id) return;
          change(id, (next) => {
            next.rendering.delete(index);
            if (page) next.pages.set(index, page);
            if (error) next.errors.set(index, error);
          });
          if (error) onError(error);
        });
    },
    [change, onError, t],
  );
  return { pages: state.pages, rendering: state.rendering, errors: state.errors, render };
}

interface PageViewProps {
  pageCount: number;
  rendered: RenderedPages;
  unitIndex: number;
  unitCount: number;
  unitText: string | null;
  activeWord: number;
  follow: boolean;
  onFollowScroll: (element: Element) => void;
}

export function ReaderPageView({
  pageCount,
  rendered,
  unitIndex,
  unitCount,
  unitText,
  activeWord,
  follow,
  onFollowScroll,
}: PageViewProps) {
  const { t } = useTranslation();
  const { pages, rendering, errors, render } = rendered;
  const hinted = hintedPage(unitIndex, unitCount, pageCount);
  const slots = useRef<(HTMLDivElement | null)[]>([]);

  // The hinted page and its neighbours are wanted whatever is on screen.
  useEffect(() => {
    for (const index of [hinted - 1, hinted, hinted + 1]) if (index >= 0 && index < pageCount) render(index);
  }, [hinted, pageCount, render]);

  // So is every slot that comes within 800 px of the visible area.
  useEffect(() => {
    if (typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries)
          if (entry.isIntersecting) render(Number((entry.target as HTMLElement).dataset.pageIndex));
      },
      { rootMargin: `${NEAR_PX}px 0px` },
    );
    for (const slot of slots.current) if (slot) observer.observe(slot);
    return () => observer.disconnect();
  }, [pageCount, render]);

  const passage = unitText ? findPassage(unitText, pages, hinted, pageCount) : null;
  const marked = passage ? passage.words[Math.min(Math.max(0, activeWord), passage.words.length - 1)] : null;

  useEffect(() => {
    if (!follow) return;
    const target = document.querySelector(".reader-page__word") ?? slots.current[passage?.pageIndex ?? hinted];
    if (target) onFollowScroll(target);
    // Follows the marked word as it moves; the callback is stable for the viewer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [follow, passage?.pageIndex, marked, hinted]);

  return (
    <div className="reader-pages" aria-label={t("dictate.reader.page.pages", { defaultValue: "Pages" })}>
      {Array.from({ length: pageCount }, (_, index) => {
        const page = pages.get(index);
        const error = errors.get(index);
        return (
          <div
            key={index}
            ref={(element) => void (slots.current[index] = element)}
            className={`reader-page${page ? "" : " reader-page--empty"}`}
            data-page-index={index}
          >
            {page ? (
              <div className="reader-page__sheet" style={{ aspectRatio: `${page.width} / ${page.height}` }}>
                <img
                  src={page.image_data_url}
                  alt={t("dictate.reader.page.image", { defaultValue: "Page {{n}}", n: index + 1 })}
                />
                {passage?.pageIndex === index && (
                  <>
                    <span className="reader-page__passage" style={boxStyle(passage.box, page)} />
                    {marked && <span className="reader-page__word" style={boxStyle(marked, page)} />}
                  </>
                )}
              </div>
            ) : error ? (
              <div className="reader-page__state" role="group">
                <strong>{t("dictate.reader.page.couldNotRender", { defaultValue: "Page could not render" })}</strong>
                <span>{error}</span>
                <button type="button" onClick={() => render(index, true)}>
                  {t("dictate.reader.page.retry", { defaultValue: "Retry" })}
                </button>
              </div>
            ) : rendering.has(index) ? (
              <div className="reader-page__state">
                <LoaderCircle size={16} className="history-spin" aria-hidden="true" />
                {t("dictate.reader.page.rendering", { defaultValue: "Rendering page" })}
              </div>
            ) : (
              <div className="reader-page__state">
                <button type="button" onClick={() => render(index, true)}>
                  {t("dictate.reader.page.render", { defaultValue: "Render page" })}
                </button>
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
