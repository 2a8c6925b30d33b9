// Key events as the key names of binding texts, and binding texts as the row shows them.
import { platform, type Platform } from "../platform";

const FIXED_CODES: Record<string, string> = {
  ShiftLeft: "shift",
  ShiftRight: "shift",
  ControlLeft: "ctrl",
  ControlRight: "ctrl",
  CapsLock: "caps lock",
  Tab: "tab",
  Enter: "enter",
  Space: "space",
  Backspace: "backspace",
  Delete: "delete",
  Escape: "esc",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  Home: "home",
  End: "end",
  PageUp: "page up",
  PageDown: "page down",
  Insert: "insert",
  PrintScreen: "print screen",
  ScrollLock: "scroll lock",
  Pause: "pause",
  ContextMenu: "menu",
  NumLock: "num lock",
  NumpadMultiply: "numpad *",
  NumpadAdd: "numpad +",
  NumpadSubtract: "numpad -",
  NumpadDecimal: "numpad .",
  NumpadDivide: "numpad /",
  Semicolon: ";",
  Equal: "=",
  Comma: ",",
  Minus: "-",
  Period: ".",
  Slash: "/",
  Backquote: "`",
  BracketLeft: "[",
  Backslash: "\\",
  BracketRight: "]",
  Quote: "'",
};

const FIXED_KEYS: Record<string, string> = {
  Control: "ctrl",
  Shift: "shift",
  CapsLock: "caps lock",
  Escape: "esc",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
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
  if (key === "Meta" || key === "OS")
    return platform === "macos" ? "command" : platform === "windows" ? "win" : "super";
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

const MODIFIERS = new Set([
  "ctrl",
  "control",
  "shift",
  "alt",
  "option",
  "meta",
  "command",
  "cmd",
  "super",
  "win",
  "windows",
]);

/** Modifiers first, each group in the order it was pressed. */
export function bindingOf(keys: readonly string[]): string {
  const modifier = (k: string) => MODIFIERS.has(k.toLowerCase());
  return [...keys.filter(modifier), ...keys.filter((k) => !modifier(k))].join("+");
}

const capitalWords = (part: string) =>
  part.replace(/(^|\s)(\S)/g, (_, space: string, c: string) => space + c.toUpperCase());

// Every modifier word a stored binding may hold, by the key it names.
const MODIFIER_WORDS: Record<string, "ctrl" | "alt" | "shift" | "super"> = {
  ctrl: "ctrl",
  control: "ctrl",
  alt: "alt",
  opt: "alt",
  option: "alt",
  shift: "shift",
  super: "super",
  cmd: "super",
  command: "super",
  meta: "super",
  win: "super",
  windows: "super",
};

const MODIFIER_NAMES: Record<"mac" | "linux", Record<string, string>> = {
  mac: { ctrl: "Ctrl", alt: "Option", shift: "Shift", super: "Command" },
  linux: { ctrl: "Ctrl", alt: "Alt", shift: "Shift", super: "Super" },
};

// "ctrl_left", "ctrlleft" and "lctrl" are the left control key; "altgr" is the right alt key.
function sidedModifier(word: string): { key: string; side: "" | "Left" | "Right" } | null {
  if (word === "altgr") return { key: "alt", side: "Right" };
  const suffixed = word.match(/^([a-z]+?)_?(left|right)$/);
  if (suffixed && MODIFIER_WORDS[suffixed[1]]) {
    return { key: MODIFIER_WORDS[suffixed[1]], side: suffixed[2] === "left" ? "Left" : "Right" };
  }
  const prefixed = word.match(/^([lr])(ctrl|control|alt|opt|option|shift|cmd|command)$/);
  if (prefixed) return { key: MODIFIER_WORDS[prefixed[2]], side: prefixed[1] === "l" ? "Left" : "Right" };
  return MODIFIER_WORDS[word] ? { key: MODIFIER_WORDS[word], side: "" } : null;
}

function formatPart(part: string, names: Record<string, string>): string {
  const word = part.toLowerCase();
  if (word === "fn" || word === "function") return "fn";
  const modifier = sidedModifier(word);
  if (modifier) return modifier.side ? `${modifier.side} ${names[modifier.key]}` : names[modifier.key];
  if (/^f\d+$/.test(word) || part.length === 1) return part.toUpperCase();
  return capitalWords(part);
}

/** A stored binding as the keys of this platform are named: "option+space" is "Alt + Space" on Linux, "Option + Space" on macOS. */
export function formatBindingText(binding: string, on: Platform = platform()): string {
  if (!binding) return "";
  const names = MODIFIER_NAMES[on === "macos" ? "mac" : "linux"];
  return binding
    .split("+")
    .map((part) => formatPart(part.trim(), names))
    .join(" + ");
}
