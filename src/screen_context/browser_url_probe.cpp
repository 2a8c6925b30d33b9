#include "screen_context/browser_url_probe.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::screen_context {
namespace {

struct FreeCString {
    void operator()(char* text) const { std::free(text); }
};

std::optional<std::string> ask_bridge(const std::string& bundle_id,
                                      const BrowserUrlBridge& bridge) {
    if (bundle_id.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::unique_ptr<char, FreeCString> answer(bridge(bundle_id.c_str()));
    if (!answer) {
        return std::nullopt;
    }
    const std::string text = text::utf8_lossy(std::string_view(answer.get()));
    const std::string_view trimmed = text::trim(text);
    return trimmed.empty() ? std::nullopt : std::optional(std::string(trimmed));
}

}  // namespace

void probe_browser_url_on_main_thread(const std::string& bundle_id,
                                      const text_rules::BrowserUrlSender& sender,
                                      const BrowserUrlBridge& bridge) {
    sender->set_value(ask_bridge(bundle_id, bridge));
}

}  // namespace wim_dax::screen_context
