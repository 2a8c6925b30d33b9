/*
 * Looks at the local Ollama installation and can start its server. The status joins two
 * independent checks: a search of PATH for the program, and a request for the tag list, which also
 * supplies the model names. Starting runs the program from a detached thread that waits for it to
 * exit, so a caller learns whether the server came up only by asking for the status again.
 */
#include "llm/ollama_status.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/http_client.h"
#include "platform/logging/log.h"
#include "platform/threads/thread.h"

// POSIX leaves this declaration to the program; the spawned server gets the environment through
// it.
extern char** environ;

namespace wim_dax::llm {
namespace {

constexpr const char* kLogTarget = "ollama";
constexpr std::string_view kDefaultOllamaUrl = "http://127.0.0.1:11434";

bool program_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return false;
    }
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto end = rest.find(':');
        const auto folder = rest.substr(0, end);
        // Empty entries are skipped: "/usr/bin::/opt/bin" tries just the two named folders.
        if (!folder.empty()) {
            const auto candidate = std::filesystem::path(folder) / name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return true;
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::vector<std::string> model_names(const std::string& body) {
    std::vector<std::string> names;
    // With exceptions turned off, bad JSON gives a discarded value, which is not an object and so
    // yields no names.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object() || !document.contains("models") || !document["models"].is_array()) {
        return names;
    }
    for (const auto& model : document["models"]) {
        // An entry without a usable name is skipped and the others are kept.
        if (model.is_object() && model.contains("name") && model["name"].is_string()) {
            names.push_back(model["name"].get<std::string>());
        }
    }
    return names;
}

void run_ollama_serve() {
    // Writable arrays, because argv takes pointers to non-const char.
    char program[] = "ollama";
    char serve[] = "serve";
    char* argv[] = {program, serve, nullptr};
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns the error number itself, not through errno.
    if (const int failed = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ)) {
        log::warn(kLogTarget, "Failed to run ollama serve: {}",
                  std::error_code(failed, std::system_category()).message());
        return;
    }
    int status = 0;
    // Blocks for as long as the server runs, hence the separate thread. Waiting reaps the child so
    // it leaves no zombie, and a wait interrupted by a signal is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string ollama_base_url() {
    const char* override_url = std::getenv(kOllamaUrlVariable);
    if (override_url && *override_url) {
        return override_url;
    }
    return std::string(kDefaultOllamaUrl);
}

OllamaStatus list_ollama_models() {
    OllamaStatus status;
    status.installed = program_on_path("ollama");
    // Short limits keep a silent server from holding up the caller. The proxy is bypassed because
    // the default address is loopback, and an unfollowed redirect counts as not running.
    const http::Client client({.connect_timeout = std::chrono::seconds(2),
                               .total_timeout = std::chrono::seconds(5),
                               .follow_redirects = false,
                               .use_proxy = false});
    auto response = client.send({.method = "GET", .url = ollama_base_url() + "/api/tags"});
    if (!response || response->status() < 200 || response->status() >= 300) {
        return status;
    }
    auto body = response->read_all();
    if (!body) {
        return status;
    }
    // Set once the body has been read, before it is parsed: an answer with unusable JSON still
    // means running, with no models.
    status.running = true;
    status.models = model_names(*body);
    return status;
}

std::expected<void, std::string> start_ollama_serve() {
    auto started = threads::spawn_detached({.name = "start-ollama-serve"}, run_ollama_serve);
    // Covers only the thread; a failure to run the program itself is logged there and does not
    // reach the caller.
    if (!started) {
        return std::unexpected("Failed to start Ollama command thread: " + started.error());
    }
    return {};
}

}  // namespace wim_dax::llm
