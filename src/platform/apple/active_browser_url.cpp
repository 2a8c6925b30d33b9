#include "platform/apple/active_browser_url.h"

#include <map>
#include <string>
#include <string_view>

#include "platform/apple/bridge_record.h"
#include "platform/apple/bridge_words.h"
#include "platform/threads/main_loop_thread.h"

namespace wim_dax::platform::apple {
namespace {

// A way to ask one browser for its front tab's address; none when it cannot answer.
using BrowserQuery = std::string (*)();

// By exact bundle id. Empty: the browsers of this system offer no such query to other programs.
const std::map<std::string, BrowserQuery, std::less<>>& browser_queries() {
    static const std::map<std::string, BrowserQuery, std::less<>> queries;
    return queries;
}

}  // namespace
}  // namespace wim_dax::platform::apple

extern "C" char* active_browser_url_for_bundle_id(const char* bundle_id) {
    using namespace wim_dax::platform::apple;
    if (!wim_dax::threads::is_main_loop_thread() || bundle_id == nullptr) {
        return nullptr;
    }
    const auto& queries = browser_queries();
    const auto row = queries.find(std::string_view(bundle_id));
    if (row == queries.end()) {
        return nullptr;
    }
    const std::string answer = row->second();
    const std::string_view address = trim_white_space(answer);
    return address.empty() ? nullptr : copy_bridge_text(address);
}
