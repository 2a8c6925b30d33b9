// The script field: its own text while the user types, its own undo history of text and
// selection, the caret reported to the section, and insertions at the caret as one step.
import {
  forwardRef,
  startTransition,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type FormEvent,
  type KeyboardEvent,
  type PointerEvent,
} from "react";
import { chipAt, moveChip, ScriptHighlight, type ChipSpan } from "./scriptHighlight";
import { ScriptHistory, type Snapshot } from "./storyDraft";

export interface Caret {
  start: number;
  end: number;
  lineNumber: number;
}

export interface ScriptEditorHandle {
  insertAtCaret: (text: string) => void;
}

interface ScriptEditorProps {
  value: string;
  speakers: Set<string>;
  placeholder: string;
  invalid: boolean;
  label: string;
  onChange: (text: string) => void;
  onCaret: (caret: Caret) => void;
}

const PENDING_MS = 400;
// A chip is moved once the pointer has travelled this far from where it was pressed.
const DRAG_PX = 3;
export const TAG_OFFSET_TYPE = "application/x-wim-dax-tag-offset";
const lineOf = (text: string, offset: number) => text.slice(0, offset).split("\n").length;
const LINE_BREAKS = new Set(["insertLineBreak", "insertParagraph"]);
// Texts sent to the section that it may still echo back.
const ECHOES = 100;

/**
 * The field's text, ahead of the section: each change is shown at once and handed to the
 * section as a transition, so a slow section never holds a keystroke back. A value from the
 * section that is one the field sent earlier is a late echo and is ignored; any other replaces
 * the text.
 */
function useOwnText(value: string, onChange: (text: string) => void) {
  const [text, setText] = useState(value);
  const latest = useRef(value);
  const sent = useRef<string[]>([]);
  useEffect(() => {
    if (value === latest.current) {
      sent.current = [];
      return;
    }
    if (sent.current.includes(value)) return;
    sent.current = [];
    latest.current = value;
    setText(value);
  }, [value]);
  const change = (next: string) => {
    if (next === latest.current) return;
    latest.current = next;
    sent.current = [...sent.current.slice(1 - ECHOES), next];
    setText(next);
    startTransition(() => onChange(next));
  };
  return { text, latest, change };
}

export const ScriptEditor = forwardRef<ScriptEditorHandle, ScriptEditorProps>(function ScriptEditor(
  { value, speakers, placeholder, invalid, label, onChange, onCaret },
  ref,
) {
  const field = useRef<HTMLTextAreaElement>(null);
  const history = useRef(new ScriptHistory());
  // The state before the typing not yet committed as one step.
  const pending = useRef<Snapshot | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const composing = useRef(false);
  const { text, latest, change } = useOwnText(value, onChange);
  // The selection as it was before the input that is being handled.
  const selection = useRef({ start: 0, end: 0 });
  // Where the caret goes once a text set from here is in the field; set in the same commit, so
  // keys typed meanwhile are not moved.
  const caretAfter = useRef<{ start: number; end: number; focus: boolean } | null>(null);

  const snapshot = (): Snapshot => ({ text: latest.current, ...selection.current });
  const commit = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (pending.current) history.current.record(pending.current);
    pending.current = null;
  };
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const report = () => {
    const el = field.current;
    if (el) selection.current = { start: el.selectionStart, end: el.selectionEnd };
    if (el)
      onCaret({ start: el.selectionStart, end: el.selectionEnd, lineNumber: lineOf(el.value, el.selectionStart) });
  };
  const placeCaret = () => {
    const el = field.current;
    const caret = caretAfter.current;
    if (!el || !caret) return;
    caretAfter.current = null;
    if (caret.focus) el.focus();
    el.setSelectionRange(caret.start, caret.end);
    report();
  };
  useLayoutEffect(placeCaret);
  const show = (next: string, start: number, end: number, focus = false) => {
    selection.current = { start, end };
    caretAfter.current = { start, end, focus };
    if (next === latest.current) return placeCaret();
    change(next);
  };
  const restore = (state: Snapshot) => show(state.text, state.start, state.end);
  // One history step: the state before, then the new text with the caret after the change.
  const replaceSelection = (inserted: string) => {
    if (!field.current) return;
    commit();
    const before = snapshot();
    history.current.record(before);
    const caret = before.start + inserted.length;
    show(before.text.slice(0, before.start) + inserted + before.text.slice(before.end), caret, caret, true);
  };
  useImperativeHandle(ref, () => ({ insertAtCaret: replaceSelection }));

  // Moving a chip is one history step, like an insertion.
  const applyMove = (source: number, chip: string, drop: number) => {
    const moved = moveChip(latest.current, source, chip, drop);
    if (!moved) return;
    commit();
    history.current.record(snapshot());
    show(moved.text, moved.caret, moved.caret);
  };

  // A press on a chip followed by a move drags the chip; the field's own selection follows the
  // pointer, so its moving end is where the chip goes on release.
  const press = useRef<{ x: number; y: number; chip: ChipSpan | null | undefined; origin: number } | null>(null);
  const onPointerDown = (event: PointerEvent<HTMLTextAreaElement>) => {
    press.current = event.button === 0 ? { x: event.clientX, y: event.clientY, chip: undefined, origin: 0 } : null;
  };
  const onPointerMove = (event: PointerEvent<HTMLTextAreaElement>) => {
    const held = press.current;
    const el = field.current;
    if (!held || !el || held.chip !== undefined) return;
    if (Math.hypot(event.clientX - held.x, event.clientY - held.y) <= DRAG_PX) return;
    held.origin = el.selectionStart;
    held.chip = el.selectionStart === el.selectionEnd ? chipAt(latest.current, el.selectionStart) : null;
  };
  const onPointerUp = () => {
    const held = press.current;
    press.current = null;
    const el = field.current;
    if (!held?.chip || !el) return;
    const drop = el.selectionStart === held.origin ? el.selectionEnd : el.selectionStart;
    applyMove(held.chip.start, held.chip.text, drop);
  };

  // Native drag and drop carries the chip as plain text with its offset, so another field gets text.
  const onDragStart = (event: DragEvent<HTMLTextAreaElement>) => {
    const el = event.currentTarget;
    const chip = chipAt(latest.current, el.selectionStart);
    if (!chip || el.selectionEnd > chip.end) return;
    press.current = null;
    event.dataTransfer.setData("text/plain", chip.text);
    event.dataTransfer.setData(TAG_OFFSET_TYPE, String(chip.start));
  };
  const onDrop = (event: DragEvent<HTMLTextAreaElement>) => {
    const offset = event.dataTransfer.getData(TAG_OFFSET_TYPE);
    if (!/^\d+$/.test(offset)) return;
    event.preventDefault();
    const el = event.currentTarget;
    const point = document.caretPositionFromPoint?.(event.clientX, event.clientY);
    const drop = point && point.offsetNode === el ? point.offset : el.selectionStart;
    applyMove(Number(offset), event.dataTransfer.getData("text/plain"), drop);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = event.metaKey || event.ctrlKey;
    const key = event.key.toLowerCase();
    if (mod && key === "z") {
      event.preventDefault();
      commit();
      const state = event.shiftKey ? history.current.redo(snapshot()) : history.current.undo(snapshot());
      if (state) restore(state);
      return;
    }
    if (event.ctrlKey && key === "y") {
      event.preventDefault();
      commit();
      const state = history.current.redo(snapshot());
      if (state) restore(state);
      return;
    }
    // The field inserts the line break itself, so it lands where the caret is now; the state
    // before it is its own history step, closed by the input that follows.
    if (event.key === "Enter" && !composing.current) {
      commit();
      pending.current = {
        text: latest.current,
        start: event.currentTarget.selectionStart,
        end: event.currentTarget.selectionEnd,
      };
    }
  };
  // The system's own undo and redo (menus, gestures) go through the same history.
  const onBeforeInput = (event: FormEvent<HTMLTextAreaElement>) => {
    const type = (event.nativeEvent as InputEvent).inputType;
    if (type !== "historyUndo" && type !== "historyRedo") return;
    event.preventDefault();
    commit();
    const state = type === "historyUndo" ? history.current.undo(snapshot()) : history.current.redo(snapshot());
    if (state) restore(state);
  };
  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    event.preventDefault();
    replaceSelection(event.clipboardData.getData("text/plain"));
  };

  return (
    <div className="script-editor-frame">
      <ScriptHighlight text={text} speakers={speakers} />
      <textarea
        ref={field}
        className="script-editor"
        aria-label={label}
        aria-invalid={invalid || undefined}
        placeholder={placeholder}
        value={text}
        spellCheck={false}
        style={{ minHeight: 144 }}
        onChange={(event) => {
          const input = event.nativeEvent as InputEvent;
          const typed = input.data ?? "";
          if (!composing.current && !pending.current) pending.current = { text: latest.current, ...selection.current };
          selection.current = { start: event.target.selectionStart, end: event.target.selectionEnd };
          change(event.target.value);
          if (composing.current) return;
          if (/\s/.test(typed) || LINE_BREAKS.has(input.inputType)) return commit();
          if (timer.current) clearTimeout(timer.current);
          timer.current = setTimeout(commit, PENDING_MS);
        }}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        onKeyDown={onKeyDown}
        onKeyUp={report}
        onSelect={report}
        onClick={report}
        onFocus={report}
        onBlur={commit}
        onPaste={onPaste}
        onBeforeInput={onBeforeInput}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onDragStart={onDragStart}
        onDrop={onDrop}
      />
    </div>
  );
});
