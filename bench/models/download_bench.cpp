// A 1 GB model from a loopback server through the recognition-model download (with and without
// its SHA-256 check), and unpacking a 200 MB model archive.
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "core/secrets/loopback_token.h"
#include "models/archive_extraction.h"
#include "models/file_digest.h"
#include "models/model_manager.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/settings_service.h"
#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/random_body.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;

constexpr std::size_t kModelBytes = 1024ull * 1024 * 1024;
constexpr std::size_t kArchiveBytes = 200ull * 1024 * 1024;

// The body is generated on the first call and then shared. Both download benchmarks serve the same
// bytes, and the gigabyte is held in memory once, until the process ends.
std::shared_ptr<const std::string> model_body() {
    static const auto body = test::random_body(kModelBytes);
    return body;
}

// Common body of the two download benchmarks, which differ only in whether `digest` is filled in
// before the manager is created. The server and the digest are prepared once, while the home,
// settings and manager are new for each pass.
void download(benchmark::State& state, bool with_digest) {
    test::FakeHttpServer server;
    server.on("GET", "/stt/breeze/breeze-asr-q5_k.bin",
              test::ScriptedResponse{.content_type = "application/octet-stream",
                                     .shared_body = model_body()});
    std::string digest;
    if (with_digest) {
        // The body is random data, so its expected digest is computed here from the very bytes
        // that the server will send. The scratch home lasts only for this block; just the hex
        // string leaves it.
        test::TempHome scratch;
        const auto file = scratch.root() / "body";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(model_body()->data(), 1, kModelBytes, out);
        std::fclose(out);
        digest = *models::sha256_file_hex(file, 1 << 20);
    }
    for (auto _ : state) {
        // Setting up the pass is kept off the clock. The new home means that no model downloaded
        // by an earlier pass is found there.
        state.PauseTiming();
        test::TempHome home;
        // Set before the manager is created and the download starts, so that the request goes to
        // the loopback server. The server has a reply only for the one model path registered
        // above.
        home.set_env("WIM_DAX_STT_MODELS_BASE_URL", server.base_url());
        test::EventRecorder events;
        auto keyring = std::make_shared<secrets::MemorySecretStore>();
        // The path callback captures `home` by reference and the service points to `events`, so
        // both are declared before it and outlive it. The manager comes last because it points to
        // the settings.
        settings::SettingsService settings({
            .store_path =
                [&] {
                    return std::expected<fs::path, std::string>(home.root() /
                                                                "settings_store.json");
                },
            .secrets = keyring,
            .events = &events,
        });
        auto manager = models::ModelManager::create(
                           {
                               .settings = &settings,
                               .events = &events,
                               .digests = models::ArchiveDigests{{"breeze-asr", digest}},
                               .resource_dir = home.root(),
                           })
                           .value();
        state.ResumeTiming();
        const auto result = manager->download_model("breeze-asr");
        if (!result) {
            state.SkipWithError(result.error().c_str());
            return;
        }
    }
    // Counts 1,073,741,824 bytes per pass, from which the library reports a transfer rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kModelBytes));
}

void BM_DownloadModelWithSha256(benchmark::State& state) {
    download(state, true);
}
void BM_DownloadModelTransferOnly(benchmark::State& state) {
    download(state, false);
}

void write_archive(const fs::path& file) {
    archive* writer = archive_write_new();
    // libarchive wants the filter, its options and the format chosen before the output is opened.
    archive_write_add_filter_gzip(writer);
    archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_filename(writer, file.c_str());
    // The fixed seed gives the archive the same contents on every run, so results can be compared.
    std::mt19937 random(3);
    // The total is split evenly: 209,715,200 / 8 = 26,214,400 bytes for each entry.
    std::string piece(kArchiveBytes / 8, '\0');
    for (int i = 0; i < 8; ++i) {
        // Compressible like model weights: random low bytes in runs.
        for (std::size_t j = 0; j < piece.size(); ++j) {
            // The first 8 bytes of every 64 are random and the other 56 are zero, so an eighth of
            // the data, 3,276,800 bytes per entry, resists compression.
            piece[j] = static_cast<char>((j % 64 < 8) ? random() & 0xff : 0);
        }
        archive_entry* entry = archive_entry_new();
        const std::string name = "model/part-" + std::to_string(i) + ".onnx";
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // Tar stores the size in the header, ahead of the data, so it must be set before the
        // header is written and must equal the length written after it.
        archive_entry_set_size(entry, static_cast<la_int64_t>(piece.size()));
        archive_write_header(writer, entry);
        archive_write_data(writer, piece.data(), piece.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the tar and gzip streams; without it the file would be cut short.
    archive_write_close(writer);
    archive_write_free(writer);
}

void BM_UnpackModelArchive(benchmark::State& state) {
    test::TempHome home;
    const auto archive_file = home.root() / "model.tar.gz";
    write_archive(archive_file);
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = home.root() / "out";
        // Emptied with the clock stopped, so each pass unpacks into a new folder and never
        // overwrites earlier output.
        fs::remove_all(folder);
        fs::create_directories(folder);
        state.ResumeTiming();
        if (auto unpacked = models::unpack_tar_gz(archive_file, folder); !unpacked) {
            state.SkipWithError(unpacked.error().c_str());
            return;
        }
    }
    // The rate is based on the unpacked size. The compressed size on disk is reported separately
    // as "archive_MB".
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kArchiveBytes));
    state.counters["archive_MB"] =
        static_cast<double>(fs::file_size(archive_file)) / (1024.0 * 1024.0);
}

// Wall time is used because waiting for the socket or the disk takes no CPU time and would
// otherwise not show.
BENCHMARK(BM_DownloadModelWithSha256)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadModelTransferOnly)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UnpackModelArchive)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
