/*
 * Asks the system how much room a drive has and turns a lack of it into a sentence. check_room
 * serves before a write and no_room_left_sentence after a failed one; both go through the same
 * shortfall and wording. An unknown amount of free space does not count as a lack.
 */
#include "models/disk_room.h"

#include <sys/statvfs.h>

#include <cerrno>

#include <fmt/core.h>

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// Rounded up, so that freeing the figure shown is always enough.
std::uint64_t megabytes_up(std::uint64_t bytes) {
    // Decimal megabytes: 1,500,000 bytes give 2, and exactly 2,000,000 also give 2.
    constexpr std::uint64_t kMegabyte = 1000 * 1000;
    return bytes / kMegabyte + (bytes % kMegabyte != 0 ? 1 : 0);
}

// None means either enough room or an unknown amount, so check_room lets both pass. The comparison
// also keeps the unsigned subtraction from wrapping.
std::optional<std::uint64_t> shortfall(const fs::path& folder, std::uint64_t needed) {
    const auto free = free_bytes(folder);
    if (!free || *free >= needed) {
        return std::nullopt;
    }
    return needed - *free;
}

}  // namespace

std::optional<std::uint64_t> free_bytes(const fs::path& path) {
    fs::path probe = path.empty() ? fs::path(".") : path;
    std::error_code error;
    // The target folder may not be made yet: with only /data there, /data/models/stt is measured
    // at /data. The root is its own parent, which ends the climb.
    while (!fs::exists(probe, error) && probe.has_parent_path() && probe.parent_path() != probe) {
        probe = probe.parent_path();
    }
    struct statvfs space {};
    if (::statvfs(probe.c_str(), &space) != 0) {
        return std::nullopt;
    }
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize. The cast
    // comes first so that the product is computed in 64 bits.
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
}

std::string not_enough_room_sentence(const fs::path& folder, std::string_view what,
                                     std::optional<std::uint64_t> missing) {
    if (!missing) {
        return fmt::format("There is not enough free space in {} for {}.", folder.string(), what);
    }
    return fmt::format("There is not enough free space in {} for {}: it needs {} MB more.",
                       folder.string(), what, megabytes_up(*missing));
}

std::expected<void, std::string> check_room(const fs::path& folder, std::string_view what,
                                            std::uint64_t needed) {
    if (const auto missing = shortfall(folder, needed)) {
        return std::unexpected(not_enough_room_sentence(folder, what, missing));
    }
    return {};
}

std::string no_room_left_sentence(const fs::path& folder, std::string_view what,
                                  std::optional<std::uint64_t> needed) {
    return not_enough_room_sentence(folder, what,
                                    needed ? shortfall(folder, *needed) : std::nullopt);
}

bool is_out_of_room(int error) {
    return error == ENOSPC || error == EDQUOT;
}

}  // namespace wim_dax::models
