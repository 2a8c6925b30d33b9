#pragma once

// Running the embedded server scripts under Debian's Python with the stand-in model libraries,
// and small listeners that hold a port the way a stale or foreign server would.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "platform/http/http_client.h"
#include "platform/process/child_process.h"
#include "stt/servers/server_fixture.h"
#include "stt/servers/sidecar_processes.h"
#include "support/background_process.h"
#include "support/build_paths.h"
#include "support/port_waits.h"

namespace wim_dax::stt::servers::testing {

// The launch key the scripts started by the tests expect.
inline constexpr const char* kTestSidecarKey = "test-launch-key";

using test::wait_for_listener;
using test::wait_for_no_listener;
using test::wait_until_gone;

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The calls the stand-ins logged, one JSON object per call.
inline std::vector<nlohmann::json> stub_calls(const std::filesystem::path& log) {
    std::vector<nlohmann::json> calls;
    std::istringstream lines(slurp(log));
    std::string line;
    while (std::getline(lines, line)) {
        calls.push_back(nlohmann::json::parse(line));
    }
    return calls;
}

inline std::optional<nlohmann::json> find_call(const std::filesystem::path& log,
                                               std::string_view call) {
    for (auto& entry : stub_calls(log)) {
        if (entry["call"] == call) {
            return entry;
        }
    }
    return std::nullopt;
}

// The stand-ins on PYTHONPATH, their log and their scripted answer in the test's home.
struct StubEnvironment {
    explicit StubEnvironment(test::TempHome& home)
        : log(home.root() / "stub-log.jsonl"), output(home.root() / "stub-output.json") {
        home.set_env("PYTHONPATH", WIM_DAX_PYTHON_STUBS);
        home.set_env("WIM_DAX_STUB_LOG", log.string());
        home.set_env("WIM_DAX_STUB_OUTPUT", output.string());
        home.set_env("WIM_DAX_SIDECAR_KEY", kTestSidecarKey);
    }
    void answer(const nlohmann::json& value) const { std::ofstream(output) << value.dump(); }

    std::filesystem::path log;
    std::filesystem::path output;
};

// Python code that listens on argv[1]; with argv[2] "stubborn" it ignores SIGTERM.
inline constexpr const char* kListener =
    "import signal, socket, sys, time\n"
    "if sys.argv[2] == 'stubborn': signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
    "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "s.bind(('127.0.0.1', int(sys.argv[1]))); s.listen()\n"
    "time.sleep(60)\n";

// The same program as a file, for a command line of a chosen length.
inline std::filesystem::path listener_script(const std::filesystem::path& folder) {
    const auto path = folder / "l.py";
    std::ofstream(path) << kListener;
    return path;
}

inline std::vector<std::string> listener_argv(std::uint16_t port, std::string mode,
                                              std::vector<std::string> more = {}) {
    std::vector<std::string> argv{kPython, "-c", kListener, std::to_string(port), std::move(mode)};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

inline nlohmann::json get_json(const std::string& url, int& status,
                               std::vector<http::Header> headers = {
                                   {"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}}) {
    auto response = http::Client().send({.url = url, .headers = std::move(headers)});
    if (!response) {
        status = 0;
        return nullptr;
    }
    status = response->status();
    return nlohmann::json::parse(response->read_all().value_or("null"), nullptr, false);
}

inline nlohmann::json post_json(const std::string& url, const nlohmann::json& body, int& status,
                                std::vector<http::Header> headers = {
                                    {"X-Wim-Dax-Sidecar-Key", kTestSidecarKey}}) {
    auto response = http::Client().send(
        {.method = "POST", .url = url, .headers = std::move(headers), .body = body.dump()});
    if (!response) {
        status = 0;
        return nullptr;
    }
    status = response->status();
    return nlohmann::json::parse(response->read_all().value_or("null"), nullptr, false);
}

}  // namespace wim_dax::stt::servers::testing
