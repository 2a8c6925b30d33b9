/*
 * Picks the model folder, where a non-empty environment variable wins over the packaged path, and
 * checks that the model's parts are there. The variable is read on each call, so the folder can
 * differ between two calls.
 */
#include "platform/native_bridge/speech_model.h"

#include <cstdlib>
#include <system_error>

namespace wim_dax::platform::native_bridge {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPackagedModelDir = "/usr/share/pocketsphinx/model/en-us";

}  // namespace

fs::path speech_model_dir() {
    if (const char* dir = std::getenv("WIM_DAX_POCKETSPHINX_MODEL_DIR");
        dir != nullptr && *dir != '\0') {
        return fs::path(dir);
    }
    return fs::path(kPackagedModelDir);
}

std::optional<SpeechModel> find_speech_model(const fs::path& dir) {
    SpeechModel model{.acoustic_model = dir / "en-us",
                      .language_model = dir / "en-us.lm.bin",
                      .dictionary = dir / "cmudict-en-us.dict"};
    std::error_code error;
    // The acoustic model is a folder, so its mdef file stands for it. With the error_code
    // overloads a missing or unreadable path counts as absent instead of throwing.
    const bool complete = fs::is_regular_file(model.acoustic_model / "mdef", error) &&
                          fs::is_regular_file(model.language_model, error) &&
                          fs::is_regular_file(model.dictionary, error);
    if (!complete) {
        return std::nullopt;
    }
    return model;
}

}  // namespace wim_dax::platform::native_bridge
