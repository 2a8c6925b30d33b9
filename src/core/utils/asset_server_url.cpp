#include "core/utils/asset_server_url.h"

#include <atomic>

#include <fmt/core.h>

namespace wim_dax::core {
namespace {

// 0 while unset; the port fits beside the flag in one atomic word.
std::atomic<std::uint32_t> g_port{0};
constexpr std::uint32_t kSet = 1u << 16;

}  // namespace

void record_asset_server_port(std::uint16_t port) {
    std::uint32_t unset = 0;
    g_port.compare_exchange_strong(unset, kSet | port, std::memory_order_acq_rel);
}

std::optional<std::uint16_t> recorded_asset_server_port() {
    const std::uint32_t value = g_port.load(std::memory_order_acquire);
    if ((value & kSet) == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::string asset_server_url(std::string_view path) {
    const auto rest = path.substr(std::min(path.find_first_not_of('/'), path.size()));
    const auto port = recorded_asset_server_port().value_or(kFirstAssetServerPort);
    return fmt::format("http://127.0.0.1:{}/{}", port, rest);
}

}  // namespace wim_dax::core
