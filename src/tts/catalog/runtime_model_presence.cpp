/*
 * Answers from the file system alone where a speech model's folder lies and whether its files are
 * there. Both functions rest on status_readable, which turns errors into a plain no. File contents
 * are not opened, so a present but damaged file still counts.
 */
#include "tts/catalog/runtime_model_presence.h"

#include <array>

#include "settings/settings_types.h"
#include "tts/speech_store.h"

namespace wim_dax::tts::catalog {
namespace {

namespace fs = std::filesystem;

// The error_code overload reports failures without throwing, so a folder that may not be entered
// counts as absent.
bool status_readable(const fs::path& path) {
    std::error_code error;
    const auto status = fs::status(path, error);
    return !error && fs::exists(status);
}

constexpr std::array<std::string_view, 9> kSupertonicFiles{
    "config.json",       "onnx/duration_predictor.onnx", "onnx/text_encoder.onnx",
    "onnx/tts.json",     "onnx/unicode_indexer.json",    "onnx/vector_estimator.onnx",
    "onnx/vocoder.onnx", "voice_styles/M1.json",         "voice_styles/F1.json",
};

}  // namespace

std::optional<fs::path> runtime_model_dir_in_store(const settings::AppSettings& settings,
                                                   std::optional<std::string_view> folder) {
    if (!folder) {
        return std::nullopt;
    }
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::nullopt;
    }
    auto joined = *store / std::string(*folder);
    if (!status_readable(joined)) {
        return std::nullopt;
    }
    return joined;
}

bool runtime_model_files_present(std::string_view model_id, const fs::path& folder) {
    if (!status_readable(folder)) {
        return false;
    }
    if (model_id == "supertonic-3") {
        for (const auto file : kSupertonicFiles) {
            if (!status_readable(folder / file)) {
                return false;
            }
        }
        return true;
    }
    std::error_code error;
    // An empty folder yields the end iterator at once. The error is tested first, since a failed
    // opening leaves nothing to compare.
    const fs::directory_iterator entries(folder, error);
    return !error && entries != fs::directory_iterator();
}

}  // namespace wim_dax::tts::catalog
