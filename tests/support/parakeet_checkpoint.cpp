/*
 * Provides the Parakeet checkpoint files through the fixture cache, fetching them with a Python
 * script. parakeet_checkpoint() keeps the script's own folder layout, and parakeet_hub_files()
 * builds a flat folder on top of it, with one more fetched file and hard links to the rest.
 */
#include "support/parakeet_checkpoint.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/fixture_cache.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "nvidia/parakeet-tdt-0.6b-v3";
constexpr const char* kRevision = "541d1f99c6b0c3cd0b11a95167540bb8edefd82b";
// Each entry goes whole to hub_fetch.py and into the cache key, so a change on either side of the
// "=" gives a new key.
constexpr const char* kCheckpointFiles[] = {
    "config.json=e747b85e1bdfd300c8b8ac63bac8dd5221f8fe9bc275b48d06c735fcd6971b6e",
    "tokenizer.json=bd321b096832a3f270bd3b2a88823957920f1a5c5ada71114a26ea729d0cbe91",
    "model.safetensors=3a2026366188c8c68598edbbff92f8d11590a08e0ae2e6775544e7b07d6a5e11",
};
constexpr const char* kProcessorConfig =
    "processor_config.json=8346a93a3b987fa1dec57a78f045cd0817d21786589a5a096b41a57a446fd1d7";

// Gives "repo@revision entry entry ...", in which the order of the entries counts.
std::string key_of(const std::vector<const char*>& files) {
    std::string key = std::string(kRepo) + "@" + kRevision;
    for (const char* file : files) {
        key += std::string(" ") + file;
    }
    return key;
}

// hub_fetch.py's layout below `downloads`: the repository's name with "--" for its slash, then
// the revision.
fs::path fetch(const std::vector<const char*>& files, const fs::path& downloads) {
    std::vector<std::string> argv{
        WIM_DAX_TEST_PYTHON,
        (fs::path(WIM_DAX_SOURCE_DIR) / "tests/support/hub_fetch.py").string(),
        "--repo",
        kRepo,
        "--revision",
        kRevision,
        "--downloads",
        downloads.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    const auto run = run_process_split(argv);
    if (run.exit_code != 0) {
        throw std::runtime_error("Fetching the Parakeet checkpoint failed: " + run.err);
    }
    std::string folder = kRepo;
    folder.replace(folder.find('/'), 1, "--");
    return downloads / folder / kRevision;
}

}  // namespace

fs::path parakeet_checkpoint() {
    const std::vector<const char*> files(std::begin(kCheckpointFiles), std::end(kCheckpointFiles));
    // fetch's result lies below `out` and is dropped; the path is put together again below the
    // folder cached_fixture returns. Both places must follow the same layout.
    const auto downloads = cached_fixture("parakeet-hub", key_of(files), "",
                                          [&](const fs::path& out) { fetch(files, out); });
    std::string folder = kRepo;
    folder.replace(folder.find('/'), 1, "--");
    return downloads / folder / kRevision;
}

fs::path parakeet_hub_files() {
    const auto checkpoint = parakeet_checkpoint();
    return cached_fixture(
        "parakeet-hub-files", key_of({kProcessorConfig}), "", [&](const fs::path& out) {
            // Fetched into a subfolder first, because the script nests its files by repository and
            // revision while the result needs them at the top.
            const auto fetched = fetch({kProcessorConfig}, out / ".fetched");
            fs::rename(fetched / "processor_config.json", out / "processor_config.json");
            fs::remove_all(out / ".fetched");
            for (const char* name : {"config.json", "tokenizer.json", "model.safetensors"}) {
                // Hard links need both folders on one filesystem. They share the file's data, so
                // writing through either name changes the checkpoint as well.
                fs::create_hard_link(checkpoint / name, out / name);
            }
        });
}

}  // namespace wim_dax::test
