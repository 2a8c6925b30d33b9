#pragma once

// A home whose Hub, models mirror and release server are fake servers on 127.0.0.1, and helpers
// to read what an installation left on disk.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/event_recorder.h"
#include "support/fake_http_server.h"
#include "support/temp_home.h"
#include "tts/install/install_context.h"

namespace wim_dax::test {

struct HubFile {
    std::string name;
    std::string body;
    bool sized = true;  // listed with its size
};

class InstallHome {
public:
    InstallHome();

    // The listing of `repo` and each file's answer.
    void serve_repo(const std::string& repo, const std::vector<HubFile>& files);
    void serve_file(const std::string& repo, const std::string& name, ScriptedResponse answer);
    static std::string file_path(const std::string& repo, const std::string& name);

    tts::install::InstallContext context() { return {.events = &events, .secrets = nullptr}; }
    std::vector<nlohmann::json> progress() const {
        return events.payloads("tts-hf-download-progress");
    }

    TempHome home;
    FakeHttpServer hub;
    FakeHttpServer mirror;
    FakeHttpServer releases;
    EventRecorder events;
};

// Every regular file below `folder` by its relative path, with its content.
std::map<std::string, std::string> file_tree(const std::filesystem::path& folder);

// The ".staging-" folders beside `install_dir`.
std::vector<std::filesystem::path> staging_dirs(const std::filesystem::path& install_dir);

}  // namespace wim_dax::test
