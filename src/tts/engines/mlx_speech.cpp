#include "tts/engines/mlx_speech.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"
#include "tts/engines/engine_child.h"
#include "tts/engines/engine_numbers.h"
#include "tts/engines/riff_size_repair.h"
#include "tts/packs/tts_archives.h"
#include "tts/speech_resolution.h"
#include "tts/speech_store.h"
#include "tts/temp_audio.h"
#include "tts/voice_profiles.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::mlx_speech";

bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

const MlxTtsModel* first_row(std::string_view model_id) {
    return find_mlx_tts_model(model_id);
}

std::vector<fs::path> candidate_folders(const fs::path& root, const MlxTtsModel& row) {
    const auto slash = row.repo_id.find('/');
    const bool has_owner = slash != std::string_view::npos;
    const std::string owner = has_owner ? std::string(row.repo_id.substr(0, slash)) : "";
    const std::string name =
        has_owner ? std::string(row.repo_id.substr(slash + 1)) : std::string(row.model_id);
    std::vector<fs::path> folders{root / row.model_id, root / name};
    for (const auto folder : row.folder_names) {
        folders.push_back(root / folder);
    }
    if (has_owner) {
        folders.push_back(root / owner / name);
        folders.push_back(root / owner / row.model_id);
        for (const auto folder : row.folder_names) {
            folders.push_back(root / owner / folder);
        }
    }
    return folders;
}

// The folder when it holds the configuration and a weight file; a configuration alone is
// an incomplete download, said in the log.
std::optional<fs::path> complete_model_folder(const fs::path& folder) {
    if (!path_exists(folder / "config.json")) {
        return std::nullopt;
    }
    if (dir_has_weight_files(folder)) {
        return folder;
    }
    log::warn(kLogTarget,
              "Ignoring incomplete MLX audio model directory '{}': config.json exists but no root "
              "weight file was found",
              engine_path_text(folder));
    return std::nullopt;
}

void append_override(std::vector<std::string>& arguments,
                     const settings::TtsVoiceTuningSettings& tuning, std::string_view key,
                     std::string_view flag, double low, double high, bool whole) {
    const auto value = override_number(tuning, key);
    if (!value) {
        return;
    }
    auto clamped = std::clamp(*value, low, high);
    if (whole) {
        clamped = std::round(clamped);  // halves away from zero
    }
    arguments.push_back(std::string(flag));
    arguments.push_back(shortest_float_text(clamped));
}

void remove_file_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::expected<const MlxTtsModel*, std::string> choose_mlx_model_row(
    const settings::AppSettings& settings) {
    const auto provider = effective_tts_provider_id(settings);
    if (const auto& active = settings::field::tts_active_preset_id(settings)) {
        for (const auto& preset : settings::field::tts_voice_presets(settings)) {
            if (preset.id == *active) {
                if (const auto* row = first_row(preset.model_id)) {
                    return row;
                }
                break;
            }
        }
    }
    if (const auto& model = settings::field::selected_tts_model_id(settings)) {
        if (const auto* row = first_row(*model)) {
            return row;
        }
    }
    const auto& table = mlx_tts_model_table();
    const auto found = std::ranges::find(table, provider, &MlxTtsModel::provider_id);
    if (found == table.end()) {
        return std::unexpected(
            fmt::format("No MLX model is configured for provider '{}'.", provider));
    }
    return &*found;
}

std::optional<fs::path> installed_mlx_models(const settings::AppSettings& settings,
                                             const MlxTtsModel& row) {
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::nullopt;
    }
    for (const auto& root : {*store, *store / "MLX"}) {
        for (const auto& candidate : candidate_folders(root, row)) {
            for (const auto& place : core::resolve_model_store_path(candidate)) {
                if (!path_exists(place)) {
                    continue;
                }
                std::error_code error;
                if (fs::is_directory(place, error) && path_exists(place / "config.json")) {
                    if (auto found = complete_model_folder(place)) {
                        return found;
                    }
                    continue;
                }
                if (const auto inner = models::find_extracted_root_dir(place)) {
                    if (auto found = complete_model_folder(*inner)) {
                        return found;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

std::expected<MlxSpeechPlan, std::string> prepare_mlx_speech(
    const settings::AppSettings& settings, const std::optional<std::string>& locale,
    const MlxEnvironment& environment) {
    const auto row = choose_mlx_model_row(settings);
    if (!row) {
        return std::unexpected(row.error());
    }
    const auto& model = **row;
    auto model_dir = installed_mlx_models(settings, model);
    if (!model_dir) {
        return std::unexpected(
            fmt::format("{} is not installed yet. Download it from Speech Output settings first.",
                        model.label));
    }
    auto interpreter = environment();
    if (!interpreter) {
        return std::unexpected(std::move(interpreter.error()));
    }
    const auto script = core::resolve_resource_path("resources/python/mlx_audio_generate.py");
    if (!script) {
        return std::unexpected(
            fmt::format("Failed to resolve MLX audio bridge script: {}", script.error()));
    }
    if (!path_exists(*script)) {
        return std::unexpected(
            fmt::format("MLX audio bridge script is missing: {}", engine_path_text(*script)));
    }
    const auto store = tts_model_store_dir(settings);
    if (!store) {
        return std::unexpected(store.error());
    }
    MlxSpeechPlan plan{.provider_id = std::string(model.provider_id),
                       .model_id = std::string(model.model_id),
                       .label = std::string(model.label),
                       .interpreter = std::move(*interpreter),
                       .script = *script,
                       .mlx_store_dir = *store / "MLX",
                       .model_dir = std::move(*model_dir),
                       .lang_code = primary_language_code(locale),
                       .accepts_instructions = model.supports_instruction_prompt};
    auto reference = mlx_voice_clone_reference(settings, model.provider_id, model.model_id,
                                               model.supports_voice_cloning);
    if (!reference) {
        return std::unexpected(std::move(reference.error()));
    }
    if (*reference) {
        plan.reference_audio = (*reference)->audio_path;
        plan.reference_text = (*reference)->transcript;
    }
    return plan;
}

std::vector<std::string> mlx_speech_arguments(std::string_view text, const MlxSpeechPlan& plan,
                                              const std::optional<std::string>& voice_id,
                                              const std::optional<std::string>& default_voice_id,
                                              const settings::TtsVoiceTuningSettings& tuning,
                                              const fs::path& output) {
    // One "--text=" argument, so that a chunk beginning with "-" is not read as an option.
    std::vector<std::string> arguments{
        "-W",
        "ignore",
        engine_path_text(plan.script),
        "--model",
        engine_path_text(plan.model_dir),
        "--text=" + std::string(text),
        "--output",
        engine_path_text(output),
        "--lang-code",
        plan.lang_code,
        "--speed",
        shortest_float_text(std::clamp(tuning.tempo_rate, 0.5f, 2.0f)),
        "--temperature",
        shortest_float_text(std::clamp(tuning.randomness, 0.0f, 2.0f)),
        "--repetition-penalty",
        shortest_float_text(std::max(tuning.repetition_penalty, 1.0f))};
    append_override(arguments, tuning, "top_p", "--top-p", 0, 1, false);
    append_override(arguments, tuning, "top_k", "--top-k", 1, 500, true);
    append_override(arguments, tuning, "min_p", "--min-p", 0, 1, false);
    append_override(arguments, tuning, "cfg_weight", "--cfg-weight", 0, 5, false);
    append_override(arguments, tuning, "exaggeration", "--exaggeration", 0, 2, false);
    append_override(arguments, tuning, "max_tokens", "--max-tokens", 16, 4096, true);
    const auto voice = voice_id ? text::trim(*voice_id) : std::string_view();
    if (!voice.empty()) {
        arguments.insert(arguments.end(), {"--voice", std::string(voice)});
    } else if (default_voice_id && !text::trim(*default_voice_id).empty()) {
        arguments.insert(arguments.end(), {"--voice", *default_voice_id});
    }
    if (tuning.style_instructions && plan.accepts_instructions) {
        const auto style = text::trim(*tuning.style_instructions);
        if (!style.empty()) {
            arguments.insert(arguments.end(), {"--instruct", std::string(style)});
        }
    }
    if (plan.reference_audio) {
        arguments.insert(arguments.end(), {"--ref-audio", engine_path_text(*plan.reference_audio)});
        if (plan.reference_text) {
            const auto transcript = text::trim(*plan.reference_text);
            if (!transcript.empty()) {
                arguments.insert(arguments.end(), {"--ref-text", std::string(transcript)});
            }
        }
    }
    return arguments;
}

std::expected<fs::path, std::string> render_mlx_speech_wav(
    std::string_view text, const MlxSpeechPlan& plan, const std::optional<std::string>& voice_id,
    const std::optional<std::string>& default_voice_id,
    const settings::TtsVoiceTuningSettings& tuning, const std::atomic<bool>& stop,
    std::chrono::milliseconds time_limit) {
    if (stop.load()) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    const auto label = fmt::format("MLX speech provider '{}' model '{}' ({})", plan.provider_id,
                                   plan.model_id, plan.label);
    const auto work = new_temp_work_dir("mlx-audio");
    if (!work) {
        return std::unexpected(
            fmt::format("Failed to create temp MLX audio dir: {}", work.error()));
    }
    // Made before the child runs, so that what it writes there is private to this user.
    const auto made = new_temp_audio_file("wim-dax-mlx-audio", "wav");
    if (!made) {
        remove_tree_quietly(*work);
        return std::unexpected(
            fmt::format("Failed to create temp MLX audio file: {}", made.error()));
    }
    const fs::path& output = *made;
    const auto discard = [&] {
        remove_tree_quietly(*work);
        remove_file_quietly(output);
    };
    const auto run = run_engine_child(
        {.program = plan.interpreter,
         .arguments = mlx_speech_arguments(text, plan, voice_id, default_voice_id, tuning, output),
         .environment = {{"PYTHONUNBUFFERED", "1"},
                         {"WIM_DAX_MLX_AUDIO_MODEL_STORE_DIR",
                          engine_path_text(plan.mlx_store_dir)},
                         {"WIM_DAX_MLX_SNAC_24KHZ_DIR",
                          engine_path_text(plan.mlx_store_dir / "snac_24khz")}},
         .working_dir = *work,
         .label = "mlx-speech",
         .time_limit = time_limit},
        stop);
    if (!run) {
        discard();
        return std::unexpected(fmt::format("Failed to run MLX speech generation: {}", run.error()));
    }
    if (run->stopped) {
        discard();
        return std::unexpected(std::string(kRenderCancelled));
    }
    if (run->timed_out) {
        discard();
        const auto detail = engine_output_detail(*run);
        // The text names the limit users have; tests shorten it.
        const auto seconds = kMlxSpeechTimeLimit.count();
        return std::unexpected(
            detail.empty()
                ? fmt::format("{} timed out after {} seconds.", label, seconds)
                : fmt::format("{} timed out after {} seconds: {}", label, seconds, detail));
    }
    if (!is_success(run->status)) {
        discard();
        const auto detail = engine_output_detail(*run);
        return std::unexpected(detail.empty()
                                   ? fmt::format("{} failed without a detailed error.", label)
                                   : fmt::format("{} failed: {}", label, detail));
    }
    if (std::error_code error; fs::file_size(output, error) == 0 || error) {
        discard();
        return std::unexpected(fmt::format("{} completed without producing an audio file.", label));
    }
    repair_wav_riff_size(output);
    if (stop.load()) {
        discard();
        return std::unexpected(std::string(kRenderCancelled));
    }
    remove_tree_quietly(*work);
    return output;
}

}  // namespace wim_dax::tts
