// Fails when the pages' modules import each other in a loop: a loop makes the order in which
// modules start depend on which one is imported first. Type-only and lazy imports count too: a
// loop of them is a type kept in the wrong file.
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..", "src");
const extensions = [".ts", ".tsx", "/index.ts", "/index.tsx"];
const specifiers = [
  /(?:^|[;\s])(?:import|export)\s[^;]*?from\s*["']([^"']+)["']/g,
  /\bimport\(\s*["']([^"']+)["']\s*\)/g,
];

function sources(folder) {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

function resolved(from, spec) {
  if (!spec.startsWith(".")) return null;
  const base = resolve(dirname(from), spec);
  if (/\.tsx?$/.test(base) && existsSync(base)) return base;
  for (const ending of extensions) {
    if (existsSync(base + ending)) return base + ending;
  }
  return null;
}

function imports(file) {
  const text = readFileSync(file, "utf8").replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, "");
  const found = new Set();
  for (const specifier of specifiers) {
    for (const match of text.matchAll(specifier)) {
      const target = resolved(file, match[1]);
      if (target) found.add(target);
    }
  }
  return [...found];
}

const graph = new Map(sources(root).map((file) => [file, imports(file)]));
const state = new Map();
const loops = [];
function visit(file, path) {
  state.set(file, "open");
  for (const next of graph.get(file) ?? []) {
    if (state.get(next) === "open") {
      loops.push([...path.slice(path.indexOf(next)), next]);
    } else if (!state.has(next)) {
      visit(next, [...path, next]);
    }
  }
  state.set(file, "done");
}
for (const file of [...graph.keys()].sort()) {
  if (!state.has(file)) visit(file, [file]);
}
for (const loop of loops) {
  console.error(`Import loop: ${loop.map((file) => relative(root, file)).join(" -> ")}`);
}
process.exit(loops.length === 0 ? 0 : 1);
