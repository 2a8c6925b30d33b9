/*
 * Opens pages of the running program in a WebDriver browser, with start scripts that make the page
 * believe it runs in one of the program's windows. open_browser_view starts the session, registers
 * the scripts and only then navigates; open_main_view adds a fixed window size on top. The page
 * reaches the program either directly over the test bridge's WebSocket or through a script such as
 * view_bridge_to_program builds, which imitates the WebKit handlers and forwards calls over the
 * same socket. Failures come back as the error text of the step that failed.
 */
#include "support/browser_view.h"

#include <nlohmann/json.hpp>

#include "ui/shell_start_object.h"
#include "ui/window_labels.h"

namespace wim_dax::test {
namespace {

// The test bridge's own protocol, spoken from inside the stand-in handler.
constexpr const char* kViewBridge = R"js(
(() => {
  const real = __REAL__;
  const emit = (event, payload) =>
    window.dispatchEvent(new CustomEvent("wim-dax-event", { detail: { event, payload } }));
  const pending = new Map();
  let nextId = 1;
  const socket = new Promise((resolve, reject) => {
    const ws = new WebSocket(real.url);
    ws.onopen = () => ws.send(JSON.stringify({ type: "hello", token: real.token, label: real.label }));
    ws.onmessage = ({ data }) => {
      const message = JSON.parse(String(data));
      if (message.type === "ready") resolve(ws);
      else if (message.type === "event") emit(message.event, message.payload ?? null);
      else if (message.type === "result" && pending.has(message.id)) {
        pending.get(message.id)({ status: message.status, data: message.data, error: message.error });
        pending.delete(message.id);
      }
    };
    ws.onclose = ({ code }) => {
      const error = `The test bridge closed with code ${code}.`;
      reject(new Error(error));
      for (const answer of pending.values()) answer({ status: "error", error });
      pending.clear();
    };
  });
  window.__calls = [];
  window.__fake = {};
  window.__emit = emit;
  window.webkit = { messageHandlers: {
    bridge: { postMessage: async ({ cmd, args }) => {
      window.__calls.push({ cmd, args });
      if (cmd in window.__fake) return window.__fake[cmd](args);
      const ws = await socket;
      const id = nextId++;
      return new Promise((resolve) => {
        pending.set(id, resolve);
        ws.send(JSON.stringify({ type: "invoke", id, cmd, args }));
      });
    } },
    fileDrop: { postMessage: (claim) => { window.__dropClaimed = claim; } },
  } };
})();
)js";

}  // namespace

std::expected<std::unique_ptr<WebDriverSession>, std::string> open_browser_view(
    const TestBridgeApp& app, const std::filesystem::path& profile, std::string_view label,
    const std::string& path, const std::string& view_bridge) {
    auto session = WebDriverSession::start(profile);
    if (!session) {
        return std::unexpected(session.error());
    }
    const auto& bridge = app.bridge();
    // The code below relies on the first script being the one that sets the start object: it
    // replaces that one and keeps the rest as the window's view would get them.
    auto scripts = ui::view_start_scripts(label, "test");
    if (view_bridge.empty()) {
        scripts.front() = ui::shell_start_script({{"label", label},
                                                  {"platform", "linux"},
                                                  {"version", "test"},
                                                  {"bridge", "websocket"},
                                                  {"url", bridge["url"]},
                                                  {"token", bridge["token"]}});
    } else {
        // The address and token are left out here, as a page on the WebKit bridge has no use for
        // them; view_bridge_to_program writes them into its own script instead.
        scripts.front() = ui::shell_start_script(
            {{"label", label}, {"platform", "linux"}, {"version", "test"}, {"bridge", "webkit"}});
        // Second place matters: the handlers exist before the remaining start scripts run, and the
        // start object is there before the handlers.
        scripts.insert(scripts.begin() + 1, view_bridge);
    }
    // Start scripts take effect on a page load, so all must be registered before navigate; a
    // script added later would miss this page.
    for (const auto& script : scripts) {
        if (auto added = (*session)->add_start_script(script); !added) {
            return std::unexpected(added.error());
        }
    }
    if (auto shown = (*session)->navigate(app.origin() + path); !shown) {
        return std::unexpected(shown.error());
    }
    return std::move(*session);
}

std::expected<std::unique_ptr<WebDriverSession>, std::string> open_main_view(
    const TestBridgeApp& app, const std::filesystem::path& profile,
    const std::string& view_bridge) {
    auto browser = open_browser_view(app, profile, ui::kMainWindowLabel, "/", view_bridge);
    if (!browser) {
        return browser;
    }
    // The metrics are overridden after the page has loaded, so the page sees a resize if the
    // browser started with another size. A scale factor of 1 keeps one CSS pixel equal to one
    // device pixel.
    if (!(*browser)->devtools(
            "Emulation.setDeviceMetricsOverride",
            {{"width", 1280}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}})) {
        return std::unexpected("The browser refused the window size.");
    }
    return browser;
}

// The script connects as soon as it runs and says hello with the token and label. Each call is
// first noted in `__calls`, then answered by `__fake` if it has an entry for the command;
// otherwise it waits for "ready" and goes out with a fresh id, by which the result finds its
// promise again. If the socket closes, the calls still pending get an error answer instead of
// hanging.
std::string view_bridge_to_program(const TestBridgeApp& app, std::string_view label) {
    const auto& bridge = app.bridge();
    std::string script = kViewBridge;
    // JSON text is also a valid JavaScript expression, so it can stand directly after `const real
    // =`, with quotes in the values already escaped.
    const std::string real =
        nlohmann::json{{"url", bridge["url"]}, {"token", bridge["token"]}, {"label", label}}.dump();
    // Only the first `__REAL__` is replaced, so the template must hold the marker exactly once;
    // without it, find gives npos and replace throws std::out_of_range.
    return script.replace(script.find("__REAL__"), std::string_view("__REAL__").size(), real);
}

std::expected<std::vector<std::string>, std::string> policy_errors(WebDriverSession& browser) {
    const auto console = browser.console();
    if (!console) {
        return std::unexpected(console.error());
    }
    std::vector<std::string> errors;
    for (const auto& entry : *console) {
        // An entry without a message counts as empty text and is passed over. An empty list
        // therefore means that no entry named the policy, while a console that could not be read
        // is an error.
        const auto message = entry.value("message", "");
        if (message.find("Content Security Policy") != std::string::npos) {
            errors.push_back(message);
        }
    }
    return errors;
}

}  // namespace wim_dax::test
