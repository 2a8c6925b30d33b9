import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";
import { themeSheet } from "./src/theme/themeSheet";

// Style sheets written from tables of the code: the custom properties of every theme.
const WRITTEN_SHEETS: Record<string, () => string> = {
  "virtual:theme.css": themeSheet,
};

function writtenStyleSheets(): Plugin {
  const prefix = "\0wim-dax-sheet:";
  return {
    name: "wim-dax-written-sheets",
    resolveId: (source) => (Object.hasOwn(WRITTEN_SHEETS, source) ? prefix + source : undefined),
    load: (source) => (source.startsWith(prefix) ? WRITTEN_SHEETS[source.slice(prefix.length)]() : undefined),
  };
}

// Every engine the pages run in reads WOFF2, so the fonts' WOFF copies stay out of the build.
function woff2Only(): Plugin {
  const fallback = /,\s*url\([^)]*\.woff\)\s*format\(["']woff["']\)/g;
  return {
    name: "wim-dax-woff2-only",
    enforce: "pre",
    transform: (code, id) => (/@fontsource\/.+\.css$/.test(id) ? code.replace(fallback, "") : undefined),
  };
}

// Each language's bundle is named for it.
function chunkFileName(chunk: { facadeModuleId: string | null }) {
  const locale = chunk.facadeModuleId?.match(/locales\/([^/]+)\/translation\.json$/);
  return locale ? `assets/locale-${locale[1]}-[hash].js` : "assets/[name]-[hash].js";
}

// Three pages: the main window, the recording overlay and the detail window.
export default defineConfig({
  root: __dirname,
  base: "./",
  esbuild: { jsx: "automatic" },
  plugins: [writtenStyleSheets(), woff2Only()],
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    outDir: process.env.WIM_DAX_PAGES_OUT ?? resolve(__dirname, "dist"),
    emptyOutDir: true,
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        overlay: resolve(__dirname, "src/overlay/index.html"),
        detail: resolve(__dirname, "src/detail/index.html"),
      },
      output: { chunkFileNames: chunkFileName },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    // Cases wait for what they expect; on a loaded machine rendering a section can take seconds.
    testTimeout: 30_000,
    // Style sheets stay empty in tests, except when a test reads one's text.
    css: { include: [/\.css\?raw$/] },
  },
});
