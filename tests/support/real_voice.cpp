/*
 * Fetches the wheels and voice files an offline voice needs, checks them against their pinned
 * digests and offers them to a program under test. The two download functions fill folders of the
 * fixture cache; PinnedHubServer maps one of those folders onto the hub's URL paths, and
 * use_cached_voice_sources points pip and the program at the results. Download steps throw inside
 * the cache callback, and cached turns that into an error value.
 */
#include "support/real_voice.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "models/file_digest.h"
#include "support/fixture_cache.h"
#include "support/process.h"
#include "tts/packs/sherpa_wheels.h"

namespace wim_dax::test {
namespace {

namespace fs = std::filesystem;

template <typename Make>
std::expected<fs::path, std::string> cached(std::string_view kind, const std::string& key,
                                            Make make) {
    try {
        return cached_fixture(kind, key, "", make);
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// A file that cannot be hashed fails like one with the wrong digest. The comparison is of text, so
// the pinned value must use the same letter case as sha256_file_hex.
void check_digest(const fs::path& file, std::string_view sha256) {
    const auto actual = models::sha256_file_hex(file, 1 << 20);
    if (!actual || *actual != sha256)
        throw std::runtime_error(
            fmt::format("{} does not have the pinned SHA-256 {}", file.string(), sha256));
}

void run_or_throw(const std::vector<std::string>& argv, std::string_view what) {
    const auto result = run_process(argv);
    if (result.exit_code != 0)
        throw std::runtime_error(fmt::format("{} failed: {}", what, result.output));
}

}  // namespace

std::expected<fs::path, std::string> real_sherpa_wheels() {
    // One line of name and digest for each wheel makes up the key, so changing a pin leads to a
    // new folder instead of reusing the old one.
    std::string key;
    for (const auto& wheel : tts::sherpa_wheels())
        key += fmt::format("{} {}\n", wheel.file, wheel.sha256);
    return cached("sherpa-wheels", key, [](const fs::path& out) {
        for (const auto& wheel : tts::sherpa_wheels()) {
            // --no-deps keeps pip from adding wheels that have no pinned digest. The check that
            // follows looks for the exact name in wheel.file, so a wheel delivered under another
            // name fails too.
            run_or_throw({"/usr/bin/python3", "-m", "pip", "download", "--quiet", "--no-deps",
                          "--only-binary=:all:", "--dest", out.string(),
                          fmt::format("{}=={}", wheel.package, tts::kSherpaVersion)},
                         fmt::format("Downloading {}", wheel.file));
            check_digest(out / wheel.file, wheel.sha256);
        }
    });
}

std::expected<fs::path, std::string> real_hub_files(const models::PinnedHubSource& source) {
    std::string key = fmt::format("{} {}\n", source.repo_id, source.revision);
    for (const auto& file : source.files)
        key += fmt::format("{} {}\n", file.path, file.sha256);
    return cached("hub-files", key, [&](const fs::path& out) {
        for (const auto& file : source.files) {
            const auto target = out / file.path;
            // A repository path can hold folders: for "a/b.bin" the folder "a" has to exist first,
            // since curl's --output does not create it.
            fs::create_directories(target.parent_path());
            // --fail turns an HTTP error into a non-zero exit, so an error page is not taken for
            // the file; --location follows the hub's redirects.
            run_or_throw({"curl", "--fail", "--silent", "--show-error", "--location", "--output",
                          target.string(),
                          fmt::format("https://huggingface.co/{}/resolve/{}/{}", source.repo_id,
                                      source.revision, file.path)},
                         fmt::format("Downloading {} from the hub", file.path));
            check_digest(target, file.sha256);
        }
    });
}

PinnedHubServer::PinnedHubServer(const models::PinnedHubSource& source, const fs::path& files) {
    // The commit lookup answers with the revision that was asked for. Doubled braces are literal
    // ones in fmt, so revision "abc" gives {"sha":"abc"}.
    server_.on("GET", fmt::format("/api/models/{}/revision/{}", source.repo_id, source.revision),
               ScriptedResponse{.body = fmt::format(R"({{"sha":"{}"}})", source.revision)});
    // These paths have the same form as the download URLs in real_hub_files, and `files` must be
    // laid out by repository path, as that function leaves it.
    for (const auto& file : source.files) {
        server_.on("GET",
                   fmt::format("/{}/resolve/{}/{}", source.repo_id, source.revision, file.path),
                   ScriptedResponse{.content_type = "application/octet-stream",
                                    .body_file = files / file.path});
    }
}

// Call this before the program starts, as a running process does not see later changes to its
// environment. Only the hub's address is stored, so the caller has to keep the server alive while
// the program uses it.
void use_cached_voice_sources(TempHome& home, const fs::path& wheels, const PinnedHubServer& hub) {
    home.set_env("PIP_NO_INDEX", "1");
    home.set_env("PIP_FIND_LINKS", wheels.string());
    home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
}

}  // namespace wim_dax::test
