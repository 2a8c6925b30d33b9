/*
 * Runs the external aligner that writes word-timing files for cached units. The steps build on
 * each other: find an interpreter, make sure its packages are installed, locate the script, write
 * a manifest of the units, then run the child process and judge its exit. The aligner's results
 * are not returned here; they reach the timing code through the files named in the manifest. The
 * first failing step ends the run, and the public entry point turns its error into a log line.
 */
#include "tts/reader_audio/reader_word_alignment.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"
#include "platform/posix/private_file.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/reader_files.h"
#include "reader/reader_python_runtime.h"
#include "reader/reader_text.h"
#include "tts/reader_audio/private_files.h"
#include "tts/reader_audio/reader_audio_cache.h"
#include "tts/reader_audio/reader_word_timings.h"

namespace wim_dax::tts::reader_audio {
namespace {

namespace fs = std::filesystem;
using AlignStep = std::expected<void, std::string>;

constexpr std::string_view kLogTarget = "wim_dax::tts::reader_audio";

std::string path_text(const fs::path& path) {
    return text::utf8_lossy(path.native());
}

// The interpreter: the Reader runtime's, else a Python of the system, as extraction does; the
// aligner needs nothing beyond the standard library.
std::expected<fs::path, std::string> aligner_python() {
    auto runtime = reader::ensure_reader_runtime();
    if (runtime) {
        return *runtime;
    }
    // The runtime's error is only logged when another Python is found. If neither exists, that
    // error is returned, since it tells why the preferred interpreter is missing.
    if (auto python = reader::find_reader_python()) {
        log::debug(kLogTarget, "Reader runtime unavailable for alignment: {}", runtime.error());
        return *python;
    }
    return std::unexpected(std::move(runtime.error()));
}

// Installs the configured aligner packages unless the marker says they are there. Nothing
// unverified is installed: without a hash-checked requirements file the step is skipped.
AlignStep ensure_aligner_packages(const fs::path& python) {
    const auto root = core::reader_runtime_dir();
    if (!root) {
        return std::unexpected("Failed to resolve Reader runtime directory: " + root.error());
    }
    // The marker holds the tag of the last installed package set. A changed `kReaderAlignTag` no
    // longer matches, so the packages are installed again; trimming drops the newline written
    // after the tag.
    const fs::path marker = *root / reader::kReaderAlignMarker;
    if (const auto content = reader::read_file_bytes(marker);
        content && text::trim(*content) == kReaderAlignTag) {
        return {};
    }
    const auto requirements = reader_align_requirements();
    // Counts as success but writes no marker, so a requirements file configured later is still
    // picked up. The aligner then runs with whatever the interpreter already has.
    if (!requirements) {
        return {};
    }
    if (auto installed = reader::run_reader_python_module(
            python, {"install", "--disable-pip-version-check", "--no-input", "--require-hashes",
                     "-r", requirements->string()});
        !installed) {
        return installed;
    }
    // Reached only after a successful install, so a failed one is tried again next time. An error
    // in creating the folder is not checked here, as opening the marker would then fail and be
    // reported below.
    std::error_code error;
    fs::create_directories(*root, error);
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << kReaderAlignTag << '\n';
    // Closing flushes the stream, so the check that follows also catches errors that appear only
    // when the bytes are written out.
    out.close();
    if (!out) {
        return std::unexpected(fmt::format("Failed to write Reader alignment marker '{}': {}",
                                           marker.string(), std::strerror(errno)));
    }
    return {};
}

// Allows three times the audio's length on top of the base: 10 s of audio with a base of 60 s
// gives 90 s. A WAV that can't be read adds 0.
std::chrono::milliseconds aligner_limit(const std::vector<PendingAlignment>& pending,
                                        std::chrono::milliseconds base) {
    std::uint64_t audio_ms = 0;
    for (const auto& unit : pending) {
        audio_ms += reader_unit_duration_ms(unit.wav);
    }
    return base + std::chrono::milliseconds(3 * audio_ms);
}

AlignStep run_alignment(const std::vector<PendingAlignment>& pending,
                        const std::optional<std::string>& language,
                        std::chrono::milliseconds base_limit) {
    auto python = aligner_python();
    if (!python) {
        return std::unexpected(std::move(python.error()));
    }
    if (auto packages = ensure_aligner_packages(*python); !packages) {
        return packages;
    }
    auto script = reader::resolve_reader_script("reader_align.py");
    if (!script) {
        return std::unexpected(std::move(script.error()));
    }
    // A fresh UUID keeps runs at the same time from sharing a manifest in the common temporary
    // folder.
    const auto manifest =
        fs::temp_directory_path() / fmt::format("wimdax-reader-align-{}.json", random::uuid_v4());
    if (auto written =
            posix::write_new_private_file(manifest, reader_alignment_manifest(pending, language));
        !written) {
        return std::unexpected("Failed to write alignment manifest: " + written.error());
    }
    // From this call on the manifest belongs to `run_reader_aligner`, which deletes it. The time
    // limit covers this child only, not the setup steps before it.
    auto finished =
        run_reader_aligner(*python, *script, manifest, aligner_limit(pending, base_limit));
    if (!finished) {
        return std::unexpected(std::move(finished.error()));
    }
    const int status = finished->status.wait_status;
    // WEXITSTATUS has a meaning only when the child exited by itself, so that is tested first. A
    // child ended by a signal counts as failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    // The aligner's own message says more than its exit status, which is used only when there is
    // no message.
    if (!finished->error_text.empty()) {
        return std::unexpected(std::move(finished->error_text));
    }
    return std::unexpected("Reader aligner exited with status " + finished->status.text());
}

}  // namespace

std::string reader_alignment_manifest(const std::vector<PendingAlignment>& pending,
                                      const std::optional<std::string>& language) {
    // nlohmann's object keeps its members in byte order.
    nlohmann::json items = nlohmann::json::array();
    for (const auto& unit : pending) {
        // `out` is the same path the timing reader opens later, so both must take it from
        // `reader_word_file_path`.
        items.push_back({{"out", path_text(reader_word_file_path(unit.wav))},
                         {"text", unit.text},
                         {"wav", path_text(unit.wav)}});
    }
    const auto normalized = normalize_reader_language(language);
    // Without a usable language the member is still present, as null. One unit gives, for example,
    // {"items":[{"out":"/c/a.words.json","text":"Hi.","wav":"/c/a.wav"}],"language":null}.
    nlohmann::json manifest{{"items", std::move(items)},
                            {"language", normalized ? nlohmann::json(*normalized) : nullptr}};
    // The `replace` handler matters for the unit text, which is not converted above: by default
    // `dump` throws on invalid UTF-8.
    return manifest.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<fs::path> reader_align_requirements() {
    const char* value = std::getenv("WIM_DAX_READER_ALIGN_REQUIREMENTS");
    // A variable that is set but blank still overrides the build's value, which turns package
    // installation off.
    const std::string configured =
        value != nullptr ? std::string(value) : std::string(WIM_DAX_READER_ALIGN_REQUIREMENTS);
    if (text::trim(configured).empty()) {
        return std::nullopt;
    }
    return fs::path(configured);
}

std::expected<reader::FinishedChild, std::string> run_reader_aligner(
    const fs::path& python, const fs::path& script, const fs::path& manifest,
    std::chrono::milliseconds limit) {
    // Declared before the child starts, so the manifest is deleted on each way out, including a
    // timeout or a failed start.
    FileRemoval remove_manifest(manifest);
    auto finished =
        reader::run_child_captured({.program = python,
                                    .arguments = {script.string(), "--manifest", manifest.string()},
                                    .environment = {{"PYTHONUNBUFFERED", "1"}}},
                                   limit, 0);
    if (finished) {
        return std::move(*finished);
    }
    using Stage = reader::ChildRunFailure::Stage;
    if (finished.error().stage == Stage::TimedOut) {
        return std::unexpected(std::string("Reader aligner took too long and was stopped."));
    }
    return std::unexpected("Failed to run Reader aligner: " + finished.error().detail);
}

// Returns nothing because alignment is optional: units left without a word-timing file get
// estimated spans instead.
void align_reader_audio_units(const std::vector<PendingAlignment>& pending,
                              const std::optional<std::string>& language,
                              std::chrono::milliseconds base_limit) {
    if (auto aligned = run_alignment(pending, language, base_limit); !aligned) {
        log::warn(kLogTarget, "Reader word alignment skipped: {}", aligned.error());
    }
}

}  // namespace wim_dax::tts::reader_audio
