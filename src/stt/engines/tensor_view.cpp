/*
 * Formats a shape for messages, its sizes joined by commas; no axes give "[]".
 */
#include "stt/engines/tensor_view.h"

#include <fmt/core.h>
#include <fmt/ranges.h>

namespace wim_dax::stt::engines {

std::string shape_text(std::span<const std::int64_t> shape) {
    return fmt::format("[{}]", fmt::join(shape, ", "));
}

}  // namespace wim_dax::stt::engines
