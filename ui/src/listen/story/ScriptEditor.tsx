// The script field: its own undo history of text and selection, the caret reported to the
// section, and insertions at the caret as one step.
import { forwardRef, useEffect, useImperativeHandle, useRef, type ClipboardEvent, type DragEvent, type FormEvent, type KeyboardEvent, type PointerEvent } from "react";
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

export const ScriptEditor = forwardRef<ScriptEditorHandle, ScriptEditorProps>(function ScriptEditor({ value, speakers, placeholder, invalid, label, onChange, onCaret }, ref) {
  const field = useRef<HTMLTextAreaElement>(null);
  const history = useRef(new ScriptHistory());
  // The state before the typing not yet committed as one step.
  const pending = useRef<Snapshot | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const composing = useRef(false);
  const latest = useRef(value);
  latest.current = value;
  // The selection as it was before the input that is being handled.
  const selection = useRef({ start: 0, end: 0 });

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
    if (el) onCaret({ start: el.selectionStart, end: el.selectionEnd, lineNumber: lineOf(el.value, el.selectionStart) });
  };
  const restore = (state: Snapshot) => {
    selection.current = { start: state.start, end: state.end };
    onChange(state.text);
    requestAnimationFrame(() => field.current?.setSelectionRange(state.start, state.end));
  };
  // One history step: the state before, then the new text with the caret after the change.
  const replaceSelection = (text: string) => {
    const el = field.current;
    if (!el) return;
    commit();
    const before = snapshot();
    history.current.record(before);
    const next = before.text.slice(0, before.start) + text + before.text.slice(before.end);
    const caret = before.start + text.length;
    onChange(next);
    requestAnimationFrame(() => {
      el.focus();
      el.setSelectionRange(caret, caret);
      report();
    });
  };
  useImperativeHandle(ref, () => ({ insertAtCaret: replaceSelection }));

  // Moving a chip is one history step, like an insertion.
  const applyMove = (source: number, chip: string, drop: number) => {
    const moved = moveChip(latest.current, source, chip, drop);
    if (!moved) return;
    commit();
    history.current.record(snapshot());
    selection.current = { start: moved.caret, end: moved.caret };
    onChange(moved.text);
    requestAnimationFrame(() => field.current?.setSelectionRange(moved.caret, moved.caret));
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
    if (event.key === "Enter" && !composing.current) {
      event.preventDefault();
      replaceSelection("\n");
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
      <ScriptHighlight text={value} speakers={speakers} />
    <textarea
      ref={field}
      className="script-editor"
      aria-label={label}
      aria-invalid={invalid || undefined}
      placeholder={placeholder}
      value={value}
      spellCheck={false}
      style={{ minHeight: 144 }}
      onChange={(event) => {
        const typed = (event.nativeEvent as InputEvent).data ?? "";
        if (!composing.current && !pending.current) pending.current = { text: latest.current, ...selection.current };
        selection.current = { start: event.target.selectionStart, end: event.target.selectionEnd };
        onChange(event.target.value);
        if (composing.current) return;
        if (/\s/.test(typed)) return commit();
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
