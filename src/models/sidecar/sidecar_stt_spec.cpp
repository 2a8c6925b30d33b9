/*
 * Maps a model id to a row of a fixed table and derives from it where the model's folder may lie
 * and what that folder must hold. The row lookup comes first both for the candidate folders and
 * for the check of one folder; is_model_directory_complete() joins the two and returns the first
 * candidate with nothing missing. An absent folder merely counts as incomplete, while a model root
 * that cannot be resolved is an error. The disk is only read, and its state is looked up again on
 * each call.
 */
#include "models/sidecar/sidecar_stt_spec.h"

#include <algorithm>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"

namespace wim_dax::models::sidecar {
namespace {

namespace fs = std::filesystem;
using R = ModelRoot;
using F = SidecarFamily;

// Built on first use and never changed, so pointers to its rows stay valid. A row may carry
// several ids for one repository, but an id belongs in one row, as the first match wins. Rows
// leave out the last field and so take Stt as primary root.
const std::vector<SidecarSttSpec>& specs() {
    static const std::vector<SidecarSttSpec> table{
        {{"mlx-qwen3-asr-0.6b"}, "mlx-community/Qwen3-ASR-0.6B-8bit", {R::SpeechAnalysis}, F::Mlx},
        {{"mlx-qwen3-asr", "mlx-qwen3-asr-1.7b"},
         "mlx-community/Qwen3-ASR-1.7B-8bit",
         {R::SpeechAnalysis},
         F::Mlx},
        {{"mlx-fireredasr2-aed"}, "mlx-community/FireRedASR2-AED-mlx", {R::SpeechAnalysis}, F::Mlx},
        {{"mlx-vibevoice-asr-bf16"},
         "mlx-community/VibeVoice-ASR-bf16",
         {R::SpeechAnalysis},
         F::Mlx},
        {{"mlx-nemotron-asr-streaming-0.6b"},
         "mlx-community/nemotron-3.5-asr-streaming-0.6b",
         {R::SpeechAnalysis},
         F::Mlx},
        {{"mlx-mega-asr"}, "mlx-community/Mega-ASR-8bit", {R::SpeechAnalysis}, F::Mlx},
        {{"mlx-granite-4.0-1b-speech-8bit"},
         "mlx-community/granite-4.0-1b-speech-8bit",
         {R::SpeechAnalysis},
         F::Mlx},
        {{"mlx-granite-speech-4.1-2b-nar"},
         "mlx-community/granite-speech-4.1-2b-nar-mlx",
         {},
         F::Mlx},
        {{"gemma4-e2b-audio"}, "google/gemma-4-E2B-it", {R::SpeechAnalysis}, F::Gemma},
        {{"gemma4-e4b-audio"}, "google/gemma-4-E4B-it", {R::SpeechAnalysis}, F::Gemma},
        {{"gemma4-e2b-audio-mlx"},
         "mlx-community/gemma-4-e2b-it-4bit",
         {R::SpeechAnalysis},
         F::GemmaMlx},
        {{"higgs-audio-v3-stt"}, "bosonai/higgs-audio-v3-stt", {R::SpeechAnalysis}, F::Higgs},
    };
    return table;
}

// Goes by family, with one id singled out inside the MLX branch. The plain MLX list names no
// weights, because they may be one file or several; weights_present() settles that.
std::vector<std::string_view> required_files(std::string_view model_id, SidecarFamily family) {
    switch (family) {
        case F::Gemma:
            return {"config.json", "model.safetensors", "processor_config.json", "tokenizer.json"};
        case F::Higgs:
            return {"config.json",
                    "generation_config.json",
                    "higgs_audio_collator.py",
                    "model-00001-of-00002.safetensors",
                    "model-00002-of-00002.safetensors",
                    "model.safetensors.index.json",
                    "tokenizer.json",
                    "tokenizer_config.json",
                    "transcribe.py"};
        case F::Mlx:
        case F::GemmaMlx:
            if (model_id == "mlx-fireredasr2-aed") {
                return {"cmvn.json", "config.json", "dict.txt", "model.safetensors",
                        "train_bpe1000.model"};
            }
            return {"config.json"};
    }
    // Reached only by a value outside the enum.
    return {};
}

bool has_sharded_weights(const fs::path& folder) {
    std::error_code error;
    // With the error code nothing is thrown: a missing or unreadable folder ends the loop and
    // gives false.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The dash tells a shard from the single file: "model-00001-of-00002.safetensors" matches,
        // "model.safetensors" does not. One shard is enough; their number is not compared with the
        // index.
        if (name.starts_with("model-") && name.ends_with(".safetensors")) {
            return true;
        }
    }
    return false;
}

bool weights_present(const fs::path& folder) {
    std::error_code error;
    if (fs::exists(folder / "model.safetensors", error)) {
        return true;
    }
    // An index without any shard, or shards without the index, do not count as weights.
    return fs::exists(folder / "model.safetensors.index.json", error) &&
           has_sharded_weights(folder);
}

}  // namespace

// The label is also a folder name in sidecar_model_dir_for(), so changing one would make folders
// already on disk impossible to find.
std::string_view family_label(SidecarFamily family) {
    switch (family) {
        case F::Mlx:
            return "MLX";
        case F::Gemma:
            return "Gemma";
        case F::GemmaMlx:
            return "GemmaMLX";
        case F::Higgs:
            return "Higgs";
    }
    return "MLX";
}

const SidecarSttSpec* sidecar_stt_spec_for_model(std::string_view model_id) {
    for (const auto& spec : specs()) {
        // The match is exact, upper and lower case included.
        if (std::ranges::find(spec.model_ids, model_id) != spec.model_ids.end()) {
            return &spec;
        }
    }
    return nullptr;
}

std::expected<fs::path, std::string> resolve_stt_model_dir(ModelRoot root) {
    if (root == R::Stt) {
        auto dir = core::stt_models_dir();
        if (!dir) {
            return std::unexpected(fmt::format("Failed to resolve STT model dir: {}", dir.error()));
        }
        return *dir;
    }
    auto dir = core::speech_analysis_models_dir();
    if (!dir) {
        return std::unexpected(
            fmt::format("Failed to resolve speech-analysis model dir: {}", dir.error()));
    }
    return *dir;
}

std::expected<std::vector<fs::path>, std::string> sidecar_model_dir_for(std::string_view model_id) {
    const SidecarSttSpec* spec = sidecar_stt_spec_for_model(model_id);
    // An unknown id is no error: the empty list makes is_model_directory_complete() answer with no
    // folder.
    if (spec == nullptr) {
        return std::vector<fs::path>{};
    }
    auto primary = resolve_stt_model_dir(spec->primary_root);
    if (!primary) {
        return std::unexpected(primary.error());
    }
    // The slash in the repo id gives two folder levels: "mlx-qwen3-asr" leads to
    // MLX/mlx-community/Qwen3-ASR-1.7B-8bit under the primary root.
    std::vector<fs::path> candidates{*primary / family_label(spec->family) / spec->repo};
    for (const ModelRoot root : spec->extra_roots) {
        auto dir = resolve_stt_model_dir(root);
        if (!dir) {
            return std::unexpected(dir.error());
        }
        // Here the folder is named after the id that was asked for, so two ids of one row share
        // the primary folder but differ in this one.
        candidates.push_back(*dir / std::string(model_id));
    }
    // unique() drops equal neighbours only, hence the sort. It also means that the order is by
    // path, and the primary folder need not come first.
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

std::vector<std::string> model_directory_has_required_files(std::string_view model_id,
                                                            const fs::path& folder) {
    const SidecarSttSpec* spec = sidecar_stt_spec_for_model(model_id);
    // This answer and the next stand for a check that could not begin; they name no file.
    if (spec == nullptr) {
        return {"shared model definition"};
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {"model directory"};
    }
    std::vector<std::string> missing;
    for (const auto name : required_files(model_id, spec->family)) {
        // Looks at presence only, not at size or content. A failed lookup counts as missing.
        if (!fs::exists(folder / name, error)) {
            missing.emplace_back(name);
        }
    }
    // The Gemma and Higgs lists already name their weight files, so only the MLX families need
    // this step.
    const bool mlx = spec->family == F::Mlx || spec->family == F::GemmaMlx;
    if (mlx && !weights_present(folder)) {
        missing.emplace_back(
            "model.safetensors or model.safetensors.index.json + model-*.safetensors");
    }
    return missing;
}

std::expected<std::optional<fs::path>, std::string> is_model_directory_complete(
    std::string_view model_id) {
    auto candidates = sidecar_model_dir_for(model_id);
    // One root that cannot be resolved fails the whole question, even if another candidate would
    // be complete.
    if (!candidates) {
        return std::unexpected(candidates.error());
    }
    for (const auto& folder : *candidates) {
        if (model_directory_has_required_files(model_id, folder).empty()) {
            return folder;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::models::sidecar
