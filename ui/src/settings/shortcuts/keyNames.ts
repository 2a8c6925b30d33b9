// Key events as the key names of binding texts, and binding texts as the row shows them.
import type { Platform } from "../platform";

const FIXED_CODES: Record<string, string> = {
  ShiftLeft: "shift", ShiftRight: "shift", ControlLeft: "ctrl", ControlRight: "ctrl",
  CapsLock: "caps lock", Tab: "tab", Enter: "enter", Space: "space", Backspace: "backspace", Delete: "delete", Escape: "esc",
  ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right",
  Home: "home", End: "end", PageUp: "page up", PageDown: "page down", Insert: "insert",
  PrintScreen: "print screen", ScrollLock: "scroll lock", Pause: "pause", ContextMenu: "menu", NumLock: "num lock",
  NumpadMultiply: "numpad *", NumpadAdd: "numpad +", NumpadSubtract: "numpad -", NumpadDecimal: "numpad .", NumpadDivide: "numpad /",
  Semicolon: ";", Equal: "=", Comma: ",", Minus: "-", Period: ".", Slash: "/", Backquote: "`",
  BracketLeft: "[", Backslash: "\\", BracketRight: "]", Quote: "'",
};

const FIXED_KEYS: Record<string, string> = {
  Control: "ctrl", Shift: "shift", CapsLock: "caps lock", Escape: "esc",
  ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right",
};

const altName = (platform: Platform) => (platform === "macos" ? "option" : "alt");

function nameOfCode(code: string, platform: Platform): string {
  if (FIXED_CODES[code]) return FIXED_CODES[code];
  if (/^F\d+$/.test(code)) return code.toLowerCase();
  const letter = code.match(/^Key([A-Z])$/);
  if (letter) return letter[1].toLowerCase();
  const digit = code.match(/^Digit(\d)$/);
  if (digit) return digit[1];
  const pad = code.match(/^Numpad(\d)$/);
  if (pad) return `numpad ${pad[1]}`;
  if (code === "AltLeft" || code === "AltRight") return altName(platform);
  if (/^(Meta|OS)(Left|Right)$/.test(code)) return platform === "macos" ? "command" : "super";
  return code.toLowerCase();
}

function nameOfKey(key: string, platform: Platform): string {
  if (FIXED_KEYS[key]) return FIXED_KEYS[key];
  if (key === "Alt") return altName(platform);
  if (key === "Meta" || key === "OS") return platform === "macos" ? "command" : platform === "windows" ? "win" : "super";
  if (key.trim() === "") return "space";
  return key.toLowerCase();
}

export interface KeyEventLike {
  code?: string;
  key?: string;
  keyCode?: number;
}

export function keyName(event: KeyEventLike, platform: Platform): string {
  let name: string;
  if (event.code) name = nameOfCode(event.code, platform);
  else if (event.key !== undefined && event.key !== "") name = nameOfKey(event.key, platform);
  else name = `unknown-${event.keyCode ?? 0}`;
  const words = name.split(" ");
  if (words.length === 2 && (words[0] === "left" || words[0] === "right")) return words[1];
  return name;
}

const MODIFIERS = new Set(["ctrl", "control", "shift", "alt", "option", "meta", "command", "cmd", "super", "win", "windows"]);

/** Modifiers first, each group in the order it was pressed. */
export function bindingOf(keys: readonly string[]): string {
  const modifier = (k: string) => MODIFIERS.has(k.toLowerCase());
  return [...keys.filter(modifier), ...keys.filter((k) => !modifier(k))].join("+");
}

const capitalWords = (part: string) => part.replace(/(^|\s)(\S)/g, (_, space: string, c: string) => space + c.toUpperCase());

function formatPart(part: string): string {
  if (part === "fn") return part;
  if (/^f\d+$/.test(part) || part.length === 1) return part.toUpperCase();
  if (part.endsWith("_left")) return `Left ${formatPart(part.slice(0, -5))}`;
  if (part.endsWith("_right")) return `Right ${formatPart(part.slice(0, -6))}`;
  return capitalWords(part);
}

export function formatBindingText(binding: string): string {
  if (!binding) return "";
  return binding.split("+").map((part) => formatPart(part.trim())).join(" + ");
}
