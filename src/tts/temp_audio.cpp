#include "tts/temp_audio.h"

#include <fmt/core.h>

#include "platform/random/random.h"

namespace wim_dax::tts {

std::filesystem::path temp_audio_path(std::string_view prefix, std::string_view extension) {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    return folder / fmt::format("{}-{}.{}", prefix, random::uuid_v4(), extension);
}

}  // namespace wim_dax::tts
