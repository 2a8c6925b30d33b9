#pragma once

// The python stand-in of the speech-to-speech helper, copied into a private folder so that it
// is a trusted file, with its behaviour chosen through STAND_IN_* variables and what it
// received read back from its record folder.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/build_paths.h"
#include "support/free_ports.h"

namespace wim_dax::convo::test {

class StandInHelper {
public:
    StandInHelper() {
        std::string pattern = (std::filesystem::temp_directory_path() / "stand-in-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        ::chmod(root_.c_str(), 0755);
        std::filesystem::create_directory(record_dir());
        ::chmod(record_dir().c_str(), 0777);
        std::filesystem::copy_file(AUDIO_SERVER_STAND_IN, script());
        ::chmod(script().c_str(), 0755);
        set("STAND_IN_RECORD", record_dir().string());
    }
    ~StandInHelper() {
        for (const auto& [name, old] : saved_) {
            if (old) {
                ::setenv(name.c_str(), old->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path script() const { return root_ / "audio-server"; }
    std::filesystem::path record_dir() const { return root_ / "record"; }
    std::uint16_t port() const { return port_.port(); }
    // Before the stand-in is started as another user, who cannot bind a port this user holds.
    void release_port() { port_.release(); }

    // Until the object goes away.
    void set(const std::string& name, const std::string& value) {
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // The recorded requests of that kind ("start", "health", "transcribe", "respond"), in order.
    std::vector<nlohmann::json> records(const std::string& kind) const {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(record_dir())) {
            if (entry.path().stem().string().ends_with("-" + kind)) {
                files.push_back(entry.path());
            }
        }
        std::ranges::sort(files);
        std::vector<nlohmann::json> out;
        for (const auto& file : files) {
            std::ifstream in(file);
            out.push_back(nlohmann::json::parse(in, nullptr, false));
        }
        return out;
    }

    bool wait_for_records(const std::string& kind, std::size_t count,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (records(kind).size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::filesystem::path root_;
    // Held while the test runs: a silent stand-in never binds it, and a server of another test
    // answering there would look like a healthy helper.
    wim_dax::test::HeldLoopbackPort port_;
    std::map<std::string, std::optional<std::string>> saved_;
};

inline bool process_alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

}  // namespace wim_dax::convo::test
