#include "ui/asset_table.h"

#include <algorithm>
#include <array>

namespace wim_dax::ui {
namespace {

// Until the built pages are embedded, every window gets a small page that checks the command
// bridge once and shows the answer.
constexpr std::string_view kMainPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Wim Dax</title>
<link rel="stylesheet" href="/assets/placeholder.css">
<script type="module" src="/assets/placeholder.js"></script>
</head>
<body>
<main>
<h1>Wim Dax</h1>
<p>The pages of this window are not built yet.</p>
<p>Command bridge: <output id="bridge-answer" data-status="waiting">waiting for an answer</output></p>
</main>
</body>
</html>
)";

// The recording overlay until its built page is embedded: the state, live levels and partial
// text, shown between show-overlay and hide-overlay.
constexpr std::string_view kOverlayPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Wim Dax recording</title>
<style nonce="__WIM_DAX_STYLE_NONCE__">
html, body { margin: 0; height: 100%; background: transparent; overflow: hidden; }
#pill { display: none; box-sizing: border-box; height: 100%; align-items: center; gap: 5px;
  padding: 0 8px; border-radius: 14px; background: rgba(28, 28, 30, 0.88); color: #f5f5f7;
  font: 600 10px sans-serif; }
#pill.shown { display: flex; }
#dot { width: 8px; height: 8px; border-radius: 50%; background: #e63946; flex: none; }
#pill[data-state="transcribing"] #dot, #pill[data-state="processing"] #dot { background: #ffb703; }
#levels { display: flex; align-items: center; gap: 2px; height: 14px; }
#levels span { display: block; width: 3px; min-height: 2px; border-radius: 1px; background: #f5f5f7; }
#text { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
</style>
<script type="module" src="/assets/overlay.js"></script>
</head>
<body><div id="pill"><span id="dot"></span><span id="levels"></span><span id="text"></span></div></body>
</html>
)";

constexpr std::string_view kOverlayScript = R"(const pill = document.getElementById("pill");
const levels = document.getElementById("levels");
const text = document.getElementById("text");
const bars = Array.from({ length: 5 }, () => levels.appendChild(document.createElement("span")));

function showLevels(values) {
  bars.forEach((bar, i) => {
    const value = Number(values?.[i] ?? 0) || 0;
    bar.style.height = `${Math.max(2, Math.min(14, value * 14))}px`;
  });
}

window.addEventListener("wim-dax-event", ({ detail: { event, payload } }) => {
  if (event === "show-overlay") {
    pill.dataset.state = payload.state;
    pill.dataset.style = payload.style;
    text.textContent = payload.state === "recording" ? "" : payload.state;
    pill.classList.add("shown");
  } else if (event === "hide-overlay") {
    pill.classList.remove("shown");
    text.textContent = "";
  } else if (event === "mic-level") {
    showLevels(payload);
  } else if (event === "partial-transcription") {
    text.textContent = payload;
  }
});
showLevels([]);
)";

constexpr std::string_view kDetailPage = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Wim Dax details</title>
<style nonce="__WIM_DAX_STYLE_NONCE__">body { font-family: sans-serif; }</style>
</head>
<body><main><p>The pages of this window are not built yet.</p></main></body>
</html>
)";

constexpr std::string_view kPlaceholderStyle = R"(body {
  font-family: sans-serif;
  margin: 3rem;
  color: #1d1d1f;
  background: #f5f5f7;
}
output[data-status="ok"] { color: #1a7f37; }
output[data-status="error"] { color: #b42318; }
)";

constexpr std::string_view kPlaceholderScript =
    R"(const answer = document.getElementById("bridge-answer");
const bridge = window.webkit?.messageHandlers?.bridge;

function show(status, text) {
  answer.dataset.status = status;
  answer.textContent = text;
}

async function checkBridge() {
  if (!bridge) {
    show("error", "this view has no command bridge");
    return;
  }
  try {
    const reply = await bridge.postMessage({ cmd: "get_app_settings", args: {} });
    if (reply.status === "ok") {
      show("ok", `get_app_settings answered with ${Object.keys(reply.data ?? {}).length} settings`);
    } else {
      show("error", `get_app_settings failed: ${reply.error}`);
    }
  } catch (error) {
    show("error", `get_app_settings failed: ${error}`);
  }
}

checkBridge();
)";

constexpr std::array<EmbeddedAsset, 6> kAssets{{
    {"/index.html", kMainPage},
    {"/src/overlay/index.html", kOverlayPage},
    {"/src/detail/index.html", kDetailPage},
    {"/assets/placeholder.css", kPlaceholderStyle},
    {"/assets/placeholder.js", kPlaceholderScript},
    {"/assets/overlay.js", kOverlayScript},
}};

}  // namespace

std::span<const EmbeddedAsset> embedded_assets() {
    return kAssets;
}

std::optional<std::string_view> find_embedded_asset(std::string_view path) {
    const auto it = std::ranges::find(kAssets, path, &EmbeddedAsset::path);
    if (it == kAssets.end()) {
        return std::nullopt;
    }
    return it->content;
}

}  // namespace wim_dax::ui
