import { hashText } from "../utils/appNames";

// Eight colour triples drawn from the theme palettes.
const AVATAR_COLOURS: [string, string, string][] = [
  ["#4f6fd6", "#7b9ce8", "#c8d6fa"],
  ["#d9644a", "#f09a6b", "#fbd7b8"],
  ["#2f9e7a", "#5cc8a0", "#c4f0dc"],
  ["#8a55d6", "#b288f0", "#e4d3fb"],
  ["#c9487a", "#ee82aa", "#fad1e0"],
  ["#c99a2e", "#e9c35f", "#f8e7b4"],
  ["#2c8bb8", "#5fb8de", "#c6e8f6"],
  ["#5f6b7a", "#8e9aa8", "#d6dde5"],
];

export function voiceAvatarGradient(key: string): string {
  const hash = hashText(key);
  const [first, second, third] = AVATAR_COLOURS[hash % AVATAR_COLOURS.length];
  // The hash of key + ":angle", continued from the key's own.
  const angle = 125 + (hashText(":angle", hash) % 90);
  return `linear-gradient(${angle}deg, ${first}, ${second} 52%, ${third})`;
}
