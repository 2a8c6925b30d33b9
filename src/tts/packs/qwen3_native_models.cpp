/*
 * Finds which built-in Qwen3 models are present on disk and turns them into voice entries. The
 * catalog walks the static table and looks up a folder for each row on every call; no result is
 * kept here between calls.
 */
#include "tts/packs/qwen3_native_models.h"

#include <string>
#include <system_error>

#include "settings/settings_types.h"
#include "tts/packs/tts_archives.h"
#include "tts/packs/voice_packs.h"

namespace wim_dax::tts {

namespace fs = std::filesystem;

const std::vector<Qwen3NativeModel>& qwen3_native_models() {
    static const std::vector<Qwen3NativeModel> table = {
        {"qwen3-0.6b-base", "Qwen3 0.6B Base", "mul", "Qwen/Qwen3-TTS-12Hz-0.6B-Base"}};
    return table;
}

std::optional<fs::path> installed_qwen3_models(const settings::AppSettings& settings,
                                               const Qwen3NativeModel& row) {
    if (auto installed = installed_tts_pack_dirs(row.id)) {
        return installed;
    }
    // Reached only without a pack folder. Candidates are tried in order, and one lacking either
    // entry is skipped; a lookup error counts as absent.
    for (const auto& candidate : resource_qwen3_pack_source(settings, row.id)) {
        std::error_code error;
        if (fs::is_directory(candidate, error) && fs::exists(candidate / "config.json", error) &&
            fs::exists(candidate / "speech_tokenizer", error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<VoiceInfo> qwen3_native_model_catalog(const settings::AppSettings& settings) {
    std::vector<VoiceInfo> voices;
    for (const auto& row : qwen3_native_models()) {
        // A row without a folder is left out, which is why both flags below are constant.
        if (installed_qwen3_models(settings, row)) {
            voices.push_back({.id = std::string(row.id),
                              .label = std::string(row.label),
                              .locale = std::string(row.language),
                              .engine = TtsEngineKind::Qwen3Native,
                              .installed = true,
                              .available = true});
        }
    }
    return voices;
}

}  // namespace wim_dax::tts
