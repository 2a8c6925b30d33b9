#pragma once

// Room on the drive a download writes to: what is free there, and the sentence for too little.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::models {

// Bytes an unprivileged writer may still use on the drive that holds `path`, asked of its
// nearest folder that exists; none when the system does not say.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& path);

// "There is not enough free space in {folder} for {what}: it needs {N} MB more.", with the
// figure left out when nothing is known to be short.
std::string not_enough_room_sentence(const std::filesystem::path& folder, std::string_view what,
                                     std::optional<std::uint64_t> shortfall);

// That sentence when `folder`'s drive has less than `needed` bytes free.
std::expected<void, std::string> check_room(const std::filesystem::path& folder,
                                            std::string_view what, std::uint64_t needed);

// The sentence after a write found the drive full and its bytes were removed again: how much
// more `needed` takes than is free now, when both are known.
std::string no_room_left_sentence(const std::filesystem::path& folder, std::string_view what,
                                  std::optional<std::uint64_t> needed);

// Whether a write failed for want of room (a full drive or a used-up quota).
bool is_out_of_room(int error);

}  // namespace wim_dax::models
