/*
 * Supplies a constant script that wraps window.fetch: URLs starting with "ipc:" in any letter case
 * get a rejected promise, others reach the previous fetch with their arguments unchanged. A marker
 * property on the wrapper makes a second run return early.
 */
#include "ui/fetch_ipc_shim.h"

namespace wim_dax::ui {

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view fetch_ipc_shim() {
    return R"((() => {
  const previous = window.fetch;
  if (typeof previous !== "function" || previous.__wimDaxPostMessageIpcOnly) {
    return;
  }
  const wrapped = function (input, init) {
    let url = "";
    if (typeof input === "string") {
      url = input;
    } else if (input && typeof input === "object" && "url" in input) {
      url = input.url;
    }
    if (String(url).toLowerCase().startsWith("ipc:")) {
      return Promise.reject(new TypeError(
        "The custom-protocol command channel is disabled in this build; commands use the message bridge."));
    }
    return previous.apply(this, arguments);
  };
  Object.defineProperty(wrapped, "__wimDaxPostMessageIpcOnly", { value: true });
  Object.defineProperty(window, "fetch", { value: wrapped, configurable: true, writable: true });
})();
)";
}

}  // namespace wim_dax::ui
