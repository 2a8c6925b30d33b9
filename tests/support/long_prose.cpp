/*
 * Has Python scripts fetch a voice and speak a text with it, then loads the resulting WAV samples
 * and paragraph times into one reading. The voice and the recording are separate cache entries,
 * each looked up by a key that names its inputs. A failing script, a missing runtime or an
 * unreadable WAV file ends in an exception.
 */
#include "support/long_prose.h"

#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "audio_toolkit/wav_samples.h"
#include "support/background_process.h"
#include "support/fixture_cache.h"
#include "support/python_venv.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVoiceRepo = "rhasspy/piper-voices";
constexpr const char* kVoiceRevision = "787e2bde51f316fdd6727dbe37b765f37c766413";
// voice() joins this folder with the model's file name, so both have to agree with the paths in
// kVoiceFiles.
constexpr const char* kVoiceFolder = "en/en_US/ljspeech/medium/";
constexpr const char* kVoiceFiles[] = {
    "en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx="
    "6f52a751e2349abe7a76735eb09dc1875298c77ea2342ffd2fef79ff81b87f22",
    "en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx.json="
    "141d612cc0a95ed7efc1ca936b845c2364967f2e9217c5dbfcf69fc4d6c65860",
};

// Only standard output is returned, so that a caller can store it as data; standard error appears
// in the exception alone.
std::string run_or_throw(const std::vector<std::string>& argv, std::string_view what) {
    const auto run = run_process_split(argv);
    if (run.exit_code != 0)
        throw std::runtime_error(fmt::format("{} failed: {}", what, run.err));
    return run.out;
}

// The voice's ONNX file, its settings beside it, fetched at the pinned revision.
fs::path voice() {
    // The key names the repository, the revision and each file entry, so a change to any of them
    // leads to a new download.
    std::string key = fmt::format("{}@{}", kVoiceRepo, kVoiceRevision);
    for (const char* file : kVoiceFiles)
        key += fmt::format(" {}", file);
    const auto downloads = cached_fixture("piper-voice", key, "", [](const fs::path& out) {
        std::vector<std::string> argv{WIM_DAX_TEST_PYTHON,
                                      source_path("tests/support/hub_fetch.py").string(),
                                      "--repo",
                                      kVoiceRepo,
                                      "--revision",
                                      kVoiceRevision,
                                      "--downloads",
                                      out.string()};
        argv.insert(argv.end(), std::begin(kVoiceFiles), std::end(kVoiceFiles));
        run_or_throw(argv, "Fetching the Piper voice");
    });
    // The download folder has the repository's name with its slash replaced:
    // "rhasspy/piper-voices" is looked up as "rhasspy--piper-voices", with the revision as the
    // next folder below.
    std::string folder = kVoiceRepo;
    folder.replace(folder.find('/'), 1, "--");
    return downloads / folder / kVoiceRevision / kVoiceFolder / "en_US-ljspeech-medium.onnx";
}

// A folder with prose.wav and places.json, the paragraphs' places as the script printed them.
fs::path recording(double seconds) {
    const auto script = source_path("tests/support/python/prose_recording.py");
    const auto text = source_path("tests/support/long_prose.txt");
    // Resolved ahead of the cache lookup, so a runtime that cannot be set up throws even when the
    // recording is already cached.
    const auto python = locked_python("piper.lock", "Piper's runtime");
    if (!python)
        throw std::runtime_error(python.error());
    // What makes the samples is the key: a changed text, script or runtime makes them again.
    const auto key = fmt::format("{} {} {} {}", seconds, file_text(script), file_text(text),
                                 file_text(source_path("tests/support/python/piper.lock")));
    // voice() is called inside the maker, so a recording that is already cached needs no voice
    // download.
    return cached_fixture("long-prose", key, "", [&](const fs::path& out) {
        fs::create_directories(out);
        const auto places =
            run_or_throw({python->string(), script.string(), "--voice", voice().string(), "--text",
                          text.string(), "--seconds", fmt::format("{}", seconds), "--wav",
                          (out / "prose.wav").string()},
                         "Speaking the prose recording");
        // Reached only after the script succeeded, since run_or_throw leaves the maker by
        // exception otherwise.
        std::ofstream(out / "places.json") << places;
    });
}

}  // namespace

LongReading long_prose(double seconds) {
    const auto folder = recording(seconds);
    auto read = audio_toolkit::read_wav_file_samples(folder / "prose.wav");
    if (!read)
        throw std::runtime_error(read.error());
    LongReading prose{.samples = std::move(read->samples)};
    for (const auto& place : nlohmann::json::parse(std::ifstream(folder / "places.json"))) {
        prose.pieces.push_back({place.at("start").get<double>(), place.at("end").get<double>(),
                                place.at("text").get<std::string>()});
        // The full text is the pieces joined by single spaces, with none in front: "One." and
        // "Two." give "One. Two."
        prose.text += (prose.text.empty() ? "" : " ") + prose.pieces.back().text;
    }
    return prose;
}

}  // namespace wim_dax::test
