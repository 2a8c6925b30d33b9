#include "tts/engines/lfm_audio.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "models/path_lock.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"
#include "tts/engines/engine_child.h"
#include "tts/engines/riff_size_repair.h"
#include "tts/temp_audio.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> kSpeakerPrompts = {
    "Perform TTS. Use the US female voice.", "Perform TTS. Use the US male voice.",
    "Perform TTS. Use the UK female voice.", "Perform TTS. Use the UK male voice."};

fs::path model_file(const LfmAudioModel& model, std::string_view prefix) {
    return model.model_dir / fmt::format("{}LFM2.5-Audio-1.5B-{}.gguf", prefix, model.quant);
}

void make_executable(const fs::path& path) {
    std::error_code ignored;
    if (fs::exists(path, ignored)) {
        fs::permissions(path, fs::perms(0755), fs::perm_options::replace, ignored);
    }
}

std::string unpack_failure_text(const models::UnpackFailure& failure, const fs::path& zip) {
    using Step = models::UnpackFailure::Step;
    switch (failure.step) {
        case Step::Open:
            return fmt::format("Failed to open runner zip {}: {}", engine_path_text(zip),
                               failure.detail);
        case Step::ReadEntry:
            return failure.entry.empty()
                       ? fmt::format("Failed to read runner zip: {}", failure.detail)
                       : fmt::format("Failed to read runner zip entry: {}", failure.detail);
        case Step::Link:
            return "LFM Audio runner zip contains unsupported symlinks.";
        case Step::UnsafePath:
        case Step::ClimbingName:
        case Step::NoFileName:
            return fmt::format("LFM Audio runner zip contains unsafe path: {}", failure.entry);
        case Step::CreateFolder:
            return fmt::format("Failed to create runner directory: {}", failure.detail);
        case Step::OtherType:
        case Step::WriteEntry:
        case Step::TooLarge:
            break;
    }
    return fmt::format("Failed to extract runner zip entry: {}", failure.detail);
}

// A zip whose files sit in one top-level folder has that folder's content moved up.
std::expected<void, std::string> flatten_wrapper(const fs::path& runner) {
    std::error_code error;
    fs::directory_iterator it(runner, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to inspect runner dir: {}", error.message()));
    }
    std::vector<fs::path> folders;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        std::error_code ignored;
        if (it->is_directory(ignored)) {
            folders.push_back(it->path());
        }
    }
    if (folders.size() != 1) {
        return {};
    }
    const auto& wrapper = folders.front();
    fs::directory_iterator inner(wrapper, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to read wrapper dir: {}", error.message()));
    }
    for (fs::directory_iterator end; inner != end; inner.increment(error)) {
        if (error) {
            return std::unexpected(
                fmt::format("Failed to read wrapper entry: {}", error.message()));
        }
        const auto to = runner / inner->path().filename();
        fs::rename(inner->path(), to, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to flatten runner asset {} \u2192 {}: {}",
                                               engine_path_text(inner->path()),
                                               engine_path_text(to), error.message()));
        }
    }
    remove_tree_quietly(wrapper);
    return {};
}

std::expected<void, std::string> unpack_runner(const LfmAudioModel& model, const fs::path& runner,
                                               const fs::path& program) {
    const auto zip = model.model_dir / kLfmRunnerZip;
    // Two first renders at once would write the same files; the second finds the work done.
    models::PathLock lock(runner);
    std::error_code error;
    if (fs::exists(program, error)) {
        return {};
    }
    if (!fs::exists(zip, error)) {
        return std::unexpected(
            fmt::format("LFM Audio runner zip is missing at {}", engine_path_text(zip)));
    }
    fs::create_directories(runner, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create runner dir {}: {}",
                                           engine_path_text(runner), error.message()));
    }
    if (auto unpacked = models::unpack_archive(zip, runner, models::ArchiveKind::Zip); !unpacked) {
        return std::unexpected(unpack_failure_text(unpacked.error(), zip));
    }
    if (!fs::exists(program, error)) {
        if (auto flat = flatten_wrapper(runner); !flat) {
            return flat;
        }
    }
    if (!fs::exists(program, error)) {
        return std::unexpected(fmt::format("LFM Audio CLI binary not found after extraction at {}",
                                           engine_path_text(program)));
    }
    make_executable(program);
    log::info("lfm_audio", "Extracted LFM Audio runner to {}", engine_path_text(program));
    return {};
}

// "…" and the last 1000 characters of a long text.
std::string shortened_errors(const std::string& errors) {
    const auto chars = text::char_count(errors);
    if (chars <= 2048) {
        return errors;
    }
    return "\u2026" + std::string(text::utf8_last_chars(errors, 1000));
}

}  // namespace

std::optional<LfmAudioModel> lfm_audio_model_files() {
    const auto store = core::lfm_audio_gguf_store_dir();
    if (!store) {
        return std::nullopt;
    }
    const auto resolved = core::resolve_model_path(*store);
    LfmAudioModel model{.model_dir = resolved ? resolved->first : *store};
    std::error_code error;
    if (!fs::exists(model_file(model, ""), error)) {
        return std::nullopt;
    }
    return model;
}

int lfm_speaker_index(const std::optional<std::string>& voice_id) {
    if (!voice_id) {
        return 0;
    }
    std::string normal;
    for (const char c : *voice_id) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            normal += c;
        } else if (c >= 'A' && c <= 'Z') {
            normal += static_cast<char>(c - 'A' + 'a');
        }
    }
    const bool uk = normal.contains("uk") || normal.contains("british");
    if (normal.contains("male")) {
        const bool female = normal.contains("female");
        return uk ? (female ? 2 : 3) : (female ? 0 : 1);
    }
    return uk ? 2 : 0;
}

std::expected<void, std::string> run_lfm_audio_tts(const LfmAudioModel& model,
                                                   std::string_view text, const fs::path& output,
                                                   int speaker, const std::atomic<bool>& stop) {
    const auto runner = model.model_dir / "runner";
    const auto program = runner / kLfmRunnerProgram;
    std::error_code error;
    if (fs::exists(program, error)) {
        make_executable(program);
    } else if (auto unpacked = unpack_runner(model, runner, program); !unpacked) {
        return unpacked;
    }
    const auto prompt = kSpeakerPrompts[static_cast<std::size_t>(std::clamp(speaker, 0, 3))];
    const auto run = run_engine_child(
        {.program = program,
         .arguments = {"-m", engine_path_text(model_file(model, "")), "--mmproj",
                       engine_path_text(model_file(model, "mmproj-")), "-mv",
                       engine_path_text(model_file(model, "vocoder-")), "--tts-speaker-file",
                       engine_path_text(model_file(model, "tokenizer-")), "-sys",
                       std::string(prompt), "-p", std::string(text), "-o",
                       engine_path_text(output)},
         .label = "lfm-audio"},
        stop);
    if (!run) {
        return std::unexpected(fmt::format("Failed to run LFM Audio CLI: {}", run.error()));
    }
    if (run->stopped) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    if (!is_success(run->status)) {
        return std::unexpected(fmt::format("LFM Audio TTS exited with {}: {}", run->status.text(),
                                           shortened_errors(run->errors)));
    }
    if (!fs::exists(output, error)) {
        return std::unexpected(std::string("LFM Audio CLI completed but produced no output file."));
    }
    return {};
}

std::expected<fs::path, std::string> render_lfm_audio(std::string_view text,
                                                      const LfmAudioModel& model,
                                                      const std::optional<std::string>& voice_id,
                                                      const std::atomic<bool>& stop) {
    if (stop.load()) {
        return std::unexpected(std::string(kRenderCancelled));
    }
    const auto work = new_temp_work_dir("lfm-audio-gguf");
    if (!work) {
        return std::unexpected(
            fmt::format("Failed to create temp LFM Audio dir: {}", work.error()));
    }
    const auto output = *work / "output.wav";
    if (auto ran = run_lfm_audio_tts(model, text, output, lfm_speaker_index(voice_id), stop);
        !ran) {
        remove_tree_quietly(*work);
        return std::unexpected(std::move(ran.error()));
    }
    if (stop.load()) {
        remove_tree_quietly(*work);
        return std::unexpected(std::string(kRenderCancelled));
    }
    repair_wav_riff_size(output);
    auto kept = preserve_output(output, "wim-dax-lfm-audio");
    if (!kept) {
        return std::unexpected(
            fmt::format("Failed to preserve LFM Audio output: {}", kept.error()));
    }
    remove_tree_quietly(*work);
    return kept;
}

}  // namespace wim_dax::tts
