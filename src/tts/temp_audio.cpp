#include "tts/temp_audio.h"

#include <fmt/core.h>

#include "platform/random/random.h"

namespace wim_dax::tts {

namespace {

std::filesystem::path temp_folder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

std::filesystem::path temp_audio_path(std::string_view prefix, std::string_view extension) {
    return temp_folder() / fmt::format("{}-{}.{}", prefix, random::uuid_v4(), extension);
}

std::filesystem::path temp_work_dir_path(std::string_view prefix) {
    return temp_folder() / fmt::format("{}-{}", prefix, random::uuid_v4());
}

}  // namespace wim_dax::tts
