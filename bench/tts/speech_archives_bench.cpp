// Unpacking a 100 MB voice-pack archive (tar.bz2) and the speech client's own time per chunk
// against a loopback runtime that answers at once.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <random>

#include <benchmark/benchmark.h>

#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "tts/packs/tts_archives.h"
#include "tts/runtime/runtime_protocol.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;

// The weights make up nearly all of the pack: 96 MiB, against about 3 MiB for the small files.
constexpr std::size_t kModelBytes = 96ull * 1024 * 1024;

// Adds one regular file to the tar. The size has to be set before the header is written, because a
// tar header states how many bytes of data follow it.
void add_file(archive* writer, const std::string& name, const std::string& data) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, data.data(), data.size());
    archive_entry_free(entry);
}

// A model like a VITS voice (weights with runs of zeros), its tokens and a phonemizer folder
// of many small files.
void write_pack_archive(const fs::path& file) {
    archive* writer = archive_write_new();
    archive_write_add_filter_bzip2(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, file.c_str());
    // The fixed seed gives the same archive on every run, so timings can be compared.
    std::mt19937 random(5);
    std::string model(kModelBytes, '\0');
    // In each 64-byte stretch the first 16 bytes are random and the other 48 are zero, so 24 of
    // the 96 MiB hardly compress and the rest nearly vanishes.
    for (std::size_t i = 0; i < model.size(); ++i) {
        model[i] = static_cast<char>((i % 64 < 16) ? random() & 0xff : 0);
    }
    add_file(writer, "vits-piper-en_US-amy-medium/en_US-amy-medium.onnx", model);
    add_file(writer, "vits-piper-en_US-amy-medium/tokens.txt", std::string(4096, 'a'));
    // 400 files of 8,192 random lower-case letters make 3,276,800 bytes; they add the cost of
    // creating many files to that of decompression.
    for (int i = 0; i < 400; ++i) {
        std::string data(8192, '\0');
        for (auto& c : data) {
            c = static_cast<char>('a' + random() % 26);
        }
        add_file(writer, "vits-piper-en_US-amy-medium/espeak-ng-data/dict-" + std::to_string(i),
                 data);
    }
    // Closing writes out the end of the archive, so the file is complete only after this call.
    archive_write_close(writer);
    archive_write_free(writer);
}

void BM_ExtractPackArchiveBz2(benchmark::State& state) {
    test::TempHome home;
    const auto file = home.root() / "pack.tar.bz2";
    write_pack_archive(file);
    for (auto _ : state) {
        // Each pass unpacks into the same folder, so the second and third start with whatever the
        // one before left there.
        const auto done = tts::extract_tts_archive(file, home.root() / "pack");
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    // The rate counts unpacked bytes, not the compressed size: 100,663,296 + 3,276,800 for each
    // iteration.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * (kModelBytes + 400 * 8192)));
}

void BM_SpeechRequestPerChunk(benchmark::State& state) {
    test::FakeHttpServer server;
    // The scripted body is 32,004 bytes, the RIFF tag and then zeros, so nothing here may depend
    // on decoding it as audio.
    server.on("POST", "/v1/audio/speech",
              test::ScriptedResponse{.content_type = "audio/wav",
                                     .body = "RIFF" + std::string(32000, '\0')});
    const auto url = server.base_url() + "/v1/audio/speech";
    // The flag stays false throughout; the request takes it as a shared pointer.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    const tts::RuntimeSpeechRequest request{.text = "A sentence of a story, read aloud.",
                                            .provider_id = "kokoro",
                                            .model = "kokoro-82m-v1.0"};
    for (auto _ : state) {
        auto audio = tts::post_speech_request(url, request, "Speech runtime 'kokoro'",
                                              std::chrono::seconds(180), cancel);
        if (!audio) {
            state.SkipWithError(audio.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(audio->bytes.data());
    }
}

}  // namespace

// A fixed count of three keeps the run short, since one pass already unpacks about 100 MB.
BENCHMARK(BM_ExtractPackArchiveBz2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpeechRequestPerChunk)->Unit(benchmark::kMillisecond);
