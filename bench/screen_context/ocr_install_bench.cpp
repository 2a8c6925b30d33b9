// Unpacking an OCR runtime archive of 5,000 small files and 200 links, and downloading a
// 200 MB file from a fake hub on 127.0.0.1 with the shared downloader.
#include <fstream>
#include <memory>

#include <benchmark/benchmark.h>

#include "models/artifact_download.h"
#include "screen_context/ocr_models/tar_archive.h"
#include "screen_context/ocr_runtime/ocr_runtime_archive.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace wim_dax;
using screen_context::ocr_models::test::Entry;

// Builds the archive once and unpacks it into an empty directory in each iteration.
void runtime_unpacking(benchmark::State& state) {
    wim_dax::test::TempHome home;
    std::vector<Entry> entries;
    for (int i = 0; i < 5000; ++i) {
        // i % 50 spreads the files over 50 directories of 100 each; file 57 becomes
        // top/lib/p7/m57.py.
        entries.push_back({"top/lib/p" + std::to_string(i % 50) + "/m" + std::to_string(i) + ".py",
                           AE_IFREG, "x = " + std::to_string(i) + "\n"});
    }
    for (int i = 0; i < 200; ++i) {
        // The target is a bare file name, so it is resolved in the link's own directory, p0. i *
        // 50 is a multiple of 50, which is the numbering used there: l3.py points to m150.py.
        entries.push_back({"top/lib/p0/l" + std::to_string(i) + ".py", AE_IFLNK,
                           "m" + std::to_string(i * 50) + ".py"});
    }
    const fs::path archive = home.root() / "runtime.tar.gz";
    // The unnamed stream closes at the end of the statement, so the whole archive is on disk
    // before it is unpacked.
    std::ofstream(archive, std::ios::binary)
        << screen_context::ocr_models::test::make_archive(entries);
    for (auto _ : state) {
        const fs::path dest = home.root() / "dest";
        // Clears the tree of the previous iteration, so files never land on old ones. This runs
        // inside the timed loop, so from the second iteration on the deletion is part of the time.
        fs::remove_all(dest);
        fs::create_directories(dest);
        if (auto unpacked = screen_context::ocr_runtime::unpack_ocr_runtime_archive(archive, dest);
            !unpacked) {
            state.SkipWithError(unpacked.error().c_str());
            return;
        }
    }
}
BENCHMARK(runtime_unpacking)->Unit(benchmark::kMillisecond);

void hub_download(benchmark::State& state) {
    wim_dax::test::TempHome home;
    wim_dax::test::FakeHttpServer hub;
    const auto body = std::make_shared<const std::string>(200u * 1024 * 1024, 'w');
    // 209,715,200 bytes made once and held by a shared pointer, which the scripted response and
    // the byte count at the end both use.
    hub.on("GET", "/big.bin",
           wim_dax::test::ScriptedResponse{.content_type = "application/octet-stream",
                                           .shared_body = body});
    for (auto _ : state) {
        const fs::path file = home.root() / "big.bin";
        // Removes the file of the previous iteration so that each one starts without a finished
        // download. On the first pass there is no file, and fs::remove then just returns false.
        fs::remove(file);
        const auto done = models::download_artifact({.domain = "ocr",
                                                     .artifact_id = "big",
                                                     .url = hub.base_url() + "/big.bin",
                                                     .partial_path = home.root() / "big.partial",
                                                     .destination = file});
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
    }
    // Lets the library report a transfer rate: three iterations, for example, count as 629,145,600
    // bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body->size()));
}
BENCHMARK(hub_download)->Unit(benchmark::kMillisecond);

}  // namespace
