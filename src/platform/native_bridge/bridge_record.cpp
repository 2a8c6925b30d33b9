#include "platform/native_bridge/bridge_record.h"

namespace wim_dax::platform::native_bridge {

char* copy_bridge_text(std::string_view text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

}  // namespace wim_dax::platform::native_bridge
