/*
 * Produces Whisper model files through a converter script and runs whisper.cpp on a recording for
 * comparison. Both the model files and the Python environment come from the fixture cache, so the
 * first call does the slow work. The transcription runs in a child process that prints JSON, which
 * is parsed into segments. Failures of the steps come back as text in the expected's error, so a
 * test can report them or skip.
 */
#include "support/real_whisper.h"

#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"
#include "support/process.h"
#include "support/python_venv.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

// Runs `make` for the fixture cache and turns its failure into a value.
template <typename Make>
std::expected<fs::path, std::string> cached(std::string_view kind, const std::string& key,
                                            std::string_view extension, Make make) {
    try {
        return cached_fixture(kind, key, extension, make);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

void run_or_throw(const std::vector<std::string>& argv, std::string_view what) {
    const auto result = run_process(argv);
    if (result.exit_code != 0)
        throw std::runtime_error(fmt::format("{} failed: {}", what, result.output));
}

// at() throws on a missing field and get() on a wrong type; whispercpp_transcribe catches both, so
// a malformed segment discards the whole answer rather than leaving defaults in it.
WhisperCppSegment segment_of(const nlohmann::json& json) {
    return {.t0 = json.at("t0").get<long>(),
            .t1 = json.at("t1").get<long>(),
            .text = json.at("text").get<std::string>(),
            .tokens = json.at("tokens").get<std::vector<int>>()};
}

}  // namespace

// Shape, type and converter text together decide whether a cached file is reused: "tiny" in "f16"
// and "tiny" in "q8_0" are two separate files.
std::expected<fs::path, std::string> real_whisper_model(std::string_view shape,
                                                        std::string_view type) {
    const auto converter = source_path("tests/support/whisper_hub_to_ggml.py");
    // The converter's text is part of the key: a changed converter makes the files again.
    const auto key = fmt::format("{} {} {}", shape, type, file_text(converter));
    return cached("whisper-real", key, ".bin", [&](const fs::path& out) {
        // The downloads folder is the same for every shape and type and lies outside `out`, so the
        // checkpoints are kept apart from the model file being made.
        run_or_throw(
            {WIM_DAX_TEST_PYTHON, converter.string(), "--shape", std::string(shape), "--type",
             std::string(type), "--oracle-dir",
             source_path("tests/stt/engines/whisper_ggml/fixtures/whisper-oracle").string(),
             "--downloads", (fs::path(WIM_DAX_FIXTURE_CACHE_DIR) / "hub").string(), "-o",
             out.string()},
            fmt::format("Making Whisper {} {} from the hub's checkpoint", shape, type));
    });
}

std::expected<WhisperCppRun, std::string> whispercpp_transcribe(const fs::path& model,
                                                                const fs::path& wav,
                                                                bool timestamps, int threads) {
    // Installs the environment on first use, so this call can take far longer than the
    // transcription itself.
    const auto python = locked_python("whispercpp.lock", "whisper.cpp's Python binding");
    if (!python)
        return std::unexpected(python.error());
    // whisper.cpp's OpenMP threads spin while they wait for each other: beside other tests on
    // few cores, four of them took minutes over a recording that takes a second.
    std::vector<std::string> argv{
        "/usr/bin/env",   "OMP_WAIT_POLICY=PASSIVE",
        python->string(), source_path("tests/support/python/whispercpp_transcribe.py").string(),
        "--model",        model.string(),
        "--wav",          wav.string(),
        "--threads",      std::to_string(threads)};
    if (!timestamps)
        argv.push_back("--no-timestamps");
    // The streams are kept apart because standard output must be nothing but JSON: a warning on
    // standard error mixed into it would break the parse. That error text serves only for the
    // failure message.
    const auto run = run_process_split(argv);
    if (run.exit_code != 0)
        return std::unexpected(fmt::format("whisper.cpp failed on {}: {}", wav.string(), run.err));
    // Covers the field lookups as well as the parse, so invalid JSON and a missing "segments" end
    // in the same kind of error.
    try {
        const auto json = nlohmann::json::parse(run.out);
        // The time is the one the script reports, not one measured around the child, so starting
        // Python does not count towards it.
        WhisperCppRun result{.seconds = json.at("seconds").get<double>()};
        for (const auto& segment : json.at("segments"))
            result.segments.push_back(segment_of(segment));
        return result;
    } catch (const nlohmann::json::exception& e) {
        return std::unexpected(fmt::format("whisper.cpp's answer is not readable: {}", e.what()));
    }
}

}  // namespace wim_dax::test
