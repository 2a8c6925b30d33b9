#include "platform/native_bridge/bridge_words.h"

namespace wim_dax::platform::native_bridge {

std::string first_words(const std::vector<std::string_view>& words, std::size_t count) {
    std::string joined;
    for (std::size_t i = 0; i < count && i < words.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += words[i];
    }
    return joined;
}

}  // namespace wim_dax::platform::native_bridge
