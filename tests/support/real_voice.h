#pragma once

// What a user's machine fetches for an offline voice, kept once per build tree in the fixture
// cache: the Sherpa-ONNX runtime's two wheels as pip delivers them, and the files of a Piper
// voice from the hub at its pinned commit. A fake hub on 127.0.0.1 then serves the voice to the
// program as the hub would.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "models/pinned_hub_source.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"

namespace wim_dax::test {

// A folder holding the runtime's wheels, for PIP_FIND_LINKS.
std::expected<std::filesystem::path, std::string> real_sherpa_wheels();

// A folder with the source's files under their repository paths, each checked by its digest.
std::expected<std::filesystem::path, std::string> real_hub_files(
    const models::PinnedHubSource& source);

// The hub's routes for `source` at its commit, answered from the cached files, with every
// request recorded.
class PinnedHubServer {
public:
    PinnedHubServer(const models::PinnedHubSource& source, const std::filesystem::path& files);
    std::string base_url() const { return server_.base_url(); }
    FakeHttpServer& server() { return server_; }

private:
    FakeHttpServer server_;
};

// The program's environment for an install from the cache: pip reads only the cached wheels and
// the hub is the fake one.
void use_cached_voice_sources(TempHome& home, const std::filesystem::path& wheels,
                              const PinnedHubServer& hub);

}  // namespace wim_dax::test
