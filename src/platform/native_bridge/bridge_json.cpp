#include "platform/native_bridge/bridge_json.h"

#include <nlohmann/json.hpp>

namespace wim_dax::platform::native_bridge {

std::string bridge_json_string(const std::string& text) {
    const std::string plain = nlohmann::json(text).dump();
    std::string escaped;
    escaped.reserve(plain.size());
    for (const char c : plain) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

}  // namespace wim_dax::platform::native_bridge
