#pragma once

// Whisper with OpenAI's real weights as a user places it for the running program: the model file
// in the data folder's model folder and selected in the settings, and the recording whose words
// every test of it knows.

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/build_paths.h"
#include "support/real_whisper.h"

namespace wim_dax::test {

inline constexpr const char* kJfkSentence =
    "and so my fellow americans ask not what your country can do for you ask what you can do for "
    "your country";

inline std::filesystem::path jfk_recording() {
    return std::filesystem::path(WIM_DAX_SOURCE_DIR) /
           "tests/stt/engines/whisper_ggml/fixtures/whisper-oracle/jfk.wav";
}

// The catalogue's file name for the model, in the data folder's model folder.
inline void place_model(const std::filesystem::path& data_dir, const std::string& shape) {
    const auto made = real_whisper_model(shape, "f16");
    ASSERT_TRUE(made) << made.error();
    const auto models = data_dir / "models" / "stt";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(*made, models / fmt::format("ggml-{}.bin", shape));
}

inline void select_whisper(nlohmann::json& s, const std::string& shape) {
    s["selected_model"] = shape;
    s["selected_language"] = "en";
}

}  // namespace wim_dax::test
