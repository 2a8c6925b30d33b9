/*
 * Makes names in the private temp folder from a prefix and a random UUID, and creates the file or
 * folder for callers that need it to exist. Nothing here deletes them again.
 */
#include "tts/temp_audio.h"

#include <fmt/core.h>

#include "platform/posix/private_file.h"
#include "platform/posix/private_temp.h"
#include "platform/random/random.h"

namespace wim_dax::tts {

// Builds the name without creating anything. The extension comes without its dot: "wav" gives
// "prefix-uuid.wav".
std::filesystem::path temp_audio_path(std::string_view prefix, std::string_view extension) {
    return posix::private_temp_dir() /
           fmt::format("{}-{}.{}", prefix, random::uuid_v4(), extension);
}

std::expected<std::filesystem::path, std::string> new_temp_audio_file(std::string_view prefix,
                                                                      std::string_view extension) {
    auto path = temp_audio_path(prefix, extension);
    // Creates the file empty, so the path already exists when the caller gets it.
    if (auto made = posix::write_new_private_file(path, {}); !made) {
        return std::unexpected(made.error());
    }
    return path;
}

std::expected<std::filesystem::path, std::string> new_temp_work_dir(std::string_view prefix) {
    auto path = posix::private_temp_dir() / fmt::format("{}-{}", prefix, random::uuid_v4());
    if (auto made = posix::make_new_private_dir(path); !made) {
        return std::unexpected(made.error());
    }
    return path;
}

}  // namespace wim_dax::tts
