#include "tts/engines/qwen3_native.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/field/selected_tts_profile_id.h"
#include "tts/engines/engine_child.h"
#include "tts/packs/tts_archives.h"
#include "tts/packs/voice_packs.h"
#include "tts/speech_resolution.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModelId = "qwen3-0.6b-base";
constexpr std::string_view kRuntimeArchive = "qwen3-tts-linux-x64.zip";
constexpr std::string_view kRuntimeFolder = "qwen3-linux-x64";

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<fs::path> runtime_root(const fs::path& folder) {
    return models::find_extracted_root_dir(folder);
}

std::string environment_or(const char* name, std::string_view built_in) {
    const char* set = std::getenv(name);
    return set != nullptr ? std::string(text::trim(set)) : std::string(built_in);
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

}  // namespace

fs::path qwen3_runtime_dir() {
    if (const auto models = core::tts_models_dir()) {
        return *models / "runtime" / kRuntimeFolder;
    }
    const auto store = core::tts_store_dir();
    return (store ? *store : fs::path(".")) / kRuntimeFolder;
}

std::vector<TtsDownloadCandidate> qwen3_runtime_candidates() {
    const auto digest =
        digest_setting("WIM_DAX_QWEN3_RUNTIME_SHA256", WIM_DAX_QWEN3_RUNTIME_SHA256);
    if (!digest) {
        return {};
    }
    std::vector<TtsDownloadCandidate> candidates{{tts_models_base_url(kRuntimeArchive), digest}};
    if (auto release = environment_or("WIM_DAX_QWEN3_RUNTIME_URL", WIM_DAX_QWEN3_RUNTIME_URL);
        !release.empty()) {
        candidates.push_back({std::move(release), digest});
    }
    return candidates;
}

std::expected<std::optional<VoiceCloneReference>, std::string> check_qwen3_voice_clone(
    const settings::AppSettings& settings, std::string_view model_id) {
    const auto& selected = settings::field::selected_tts_profile_id(settings);
    if (!selected || text::trim(*selected).empty()) {
        return std::nullopt;
    }
    if (model_id != kModelId) {
        return std::unexpected(std::string(
            "Voice cloning currently requires the Qwen3 0.6B Base model. Switch the speech model "
            "or clear the selected voice profile."));
    }
    auto found = voice_profile_reference_audio(*selected);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    const auto& [profile, audio] = *found;
    if (!contains(profile.compatible_provider_ids, "qwen3_native")) {
        return std::unexpected(fmt::format(
            "Voice profile '{}' is not marked as compatible with Qwen3 Native.", profile.label));
    }
    if (!contains(profile.compatible_model_ids, kModelId)) {
        return std::unexpected(fmt::format(
            "Voice profile '{}' is not marked as compatible with Qwen3 0.6B Base.", profile.label));
    }
    return VoiceCloneReference{audio, profile.transcript};
}

std::string qwen3_language_word(const std::optional<std::string>& locale) {
    return locale && locale_language_part(*locale) == "zh" ? "chinese" : "english";
}

std::expected<Qwen3NativePlan, std::string> prepare_qwen3_native(
    const settings::AppSettings& settings, const std::optional<std::string>& locale,
    const std::optional<VoiceInfo>& voice, const models::CancelFlag& cancel) {
    const auto folder = qwen3_runtime_dir();
    auto root = runtime_root(folder);
    if (!root || !path_exists(*root / "tts")) {
        const auto candidates = qwen3_runtime_candidates();
        if (candidates.empty()) {
            return std::unexpected(
                std::string("No verified Qwen3 Native runtime is configured for this system."));
        }
        if (auto fetched =
                download_tts_archive(nullptr, "Qwen3 Native runtime", candidates, folder, cancel);
            !fetched) {
            return std::unexpected(std::move(fetched.error()));
        }
        root = runtime_root(folder);
        if (!root) {
            return std::unexpected(
                std::string("Qwen3 Native runtime extraction did not produce any files."));
        }
        if (!path_exists(*root / "tts")) {
            return std::unexpected(
                std::string("Qwen3 Native runtime download completed, but the binary is missing."));
        }
    }
    std::optional<VoiceInfo> entry = voice;
    if (!entry) {
        const auto catalog = qwen3_native_model_catalog(settings);
        if (catalog.empty()) {
            return std::unexpected(
                std::string("No Qwen3 Native models installed. Download one from settings."));
        }
        entry = catalog.front();
    }
    const auto row = std::ranges::find(qwen3_native_models(), entry->id, &Qwen3NativeModel::id);
    if (row == qwen3_native_models().end()) {
        return std::unexpected(fmt::format("Unknown Qwen3 model '{}' is not supported", entry->id));
    }
    auto model_dir = installed_qwen3_models(settings, *row);
    if (!model_dir) {
        return std::unexpected(
            fmt::format("Installed Qwen3 model '{}' is missing on disk", entry->id));
    }
    auto clone = check_qwen3_voice_clone(settings, row->id);
    if (!clone) {
        return std::unexpected(std::move(clone.error()));
    }
    return Qwen3NativePlan{.runtime_dir = *root,
                           .model_dir = std::move(*model_dir),
                           .language = qwen3_language_word(locale),
                           .clone = std::move(*clone)};
}

std::vector<std::string> qwen3_arguments(std::string_view text, const Qwen3NativePlan& plan) {
    if (!plan.clone) {
        return {engine_path_text(plan.model_dir), std::string(text)};
    }
    std::vector<std::string> arguments{engine_path_text(plan.model_dir),
                                       engine_path_text(plan.clone->audio_path), std::string(text),
                                       plan.language};
    if (plan.clone->transcript) {
        arguments.push_back(*plan.clone->transcript);
    }
    return arguments;
}

std::expected<fs::path, std::string> render_qwen3_wav(std::string_view text,
                                                      const Qwen3NativePlan& plan,
                                                      const std::atomic<bool>& stop) {
    if (stop.load()) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    const auto program = plan.runtime_dir / (plan.clone ? "voice_clone" : "tts");
    if (!path_exists(program)) {
        return std::unexpected(
            fmt::format("Qwen3 runtime binary is missing: {}", engine_path_text(program)));
    }
    const auto work = new_temp_work_dir("qwen3");
    if (!work) {
        return std::unexpected(fmt::format("Failed to create temp qwen3 dir: {}", work.error()));
    }
    const auto run = run_engine_child({.program = program,
                                       .arguments = qwen3_arguments(text, plan),
                                       .working_dir = *work,
                                       .label = "qwen3-tts"},
                                      stop);
    if (!run) {
        remove_tree_quietly(*work);
        return std::unexpected(fmt::format("Failed to run Qwen3 TTS: {}", run.error()));
    }
    if (run->stopped) {
        remove_tree_quietly(*work);
        return std::unexpected(std::string(kRenderCancelled));
    }
    if (!is_success(run->status)) {
        remove_tree_quietly(*work);
        const std::string_view mode = plan.clone ? "voice cloning" : "TTS";
        const auto detail = engine_output_detail(*run);
        return std::unexpected(detail.empty()
                                   ? fmt::format("Qwen3 {} failed without a detailed error.", mode)
                                   : fmt::format("Qwen3 {} failed: {}", mode, detail));
    }
    auto result = *work / "output_voice_clone.wav";
    if (!path_exists(result)) {
        result = *work / "output.wav";
    }
    if (!path_exists(result)) {
        remove_tree_quietly(*work);
        return std::unexpected(
            std::string("Qwen3 TTS succeeded but no output wav file was found."));
    }
    if (stop.load()) {
        remove_tree_quietly(*work);
        return std::unexpected(std::string(kRenderCancelled));
    }
    auto kept = preserve_output(result, "wim-dax-qwen3");
    if (!kept) {
        remove_tree_quietly(*work);
        return std::unexpected(fmt::format("Failed to preserve Qwen3 output: {}", kept.error()));
    }
    remove_tree_quietly(*work);
    return kept;
}

}  // namespace wim_dax::tts
