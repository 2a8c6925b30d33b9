/*
 * Installs the program by a script: refuse without a digest, download into a temporary file,
 * compare its SHA-256, run it with sh, then launch the server. Each step returns its failure as
 * text and the first failure ends the run, so the shell is reached after the digest has matched.
 * Progress goes out as events, the completion event last and just on success. The whole run blocks
 * its caller.
 */
#include "llm/ollama/ollama_install.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/core.h>

#include "llm/ollama/ollama_binary.h"
#include "llm/ollama/ollama_endpoint.h"
#include "models/file_digest.h"
#include "platform/log/log.h"

extern char** environ;

namespace wim_dax::llm::ollama {
namespace {

// What a user can do when this build vouches for no installer it could fetch.
constexpr std::string_view kNoVerifiedInstaller =
    "Wim Dax runs only installers it can verify, and it has none for Ollama: install Ollama "
    "from your distribution's packages or from Ollama's own site, and Wim Dax uses it once it "
    "answers on this computer.";

// A variable set to an empty text still replaces the built-in value, unlike in ollama_base_url; an
// empty digest then makes fetch_and_run refuse.
std::string setting(const char* variable, std::string_view built_in) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::string(value) : std::string(built_in);
}

// The result is dropped, so an event that cannot be delivered does not stop the installation.
void emit(platform::EventSink& events, std::string_view name, const nlohmann::json& payload) {
    [[maybe_unused]] auto sent = events.emit(name, payload);
}

// A private temporary file that is removed when the owner goes.
class TemporaryScript {
public:
    TemporaryScript() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "wim-dax-ollama-install-XXXXXX").string();
        // mkstemp replaces the six X characters inside `pattern` and creates the file for this
        // user alone. On failure path_ stays empty, which is what fetch_and_run tests.
        const int fd = mkstemp(pattern.data());
        if (fd >= 0) {
            ::close(fd);
            path_ = pattern;
        }
    }
    ~TemporaryScript() {
        if (!path_.empty()) {
            // The error_code form keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    // A copy would remove the same file when it goes, perhaps while the other owner still needs
    // it.
    TemporaryScript(const TemporaryScript&) = delete;
    TemporaryScript& operator=(const TemporaryScript&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::expected<void, std::string> download_script(const std::string& url,
                                                 const std::filesystem::path& path) {
    const http::Client client;
    auto response = client.send({.url = url});
    if (!response) {
        return std::unexpected(response.error().message);
    }
    if (response->status() < 200 || response->status() > 299) {
        return std::unexpected(fmt::format("the installer download answered {}",
                                           http::status_text(response->status())));
    }
    auto body = response->read_all();
    if (!body) {
        return std::unexpected(body.error().message);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << *body;
    // Stream errors stick, so this one test also catches a failed open or write, and the flush
    // brings out errors that buffering would hide until the close.
    if (!out.flush()) {
        return std::unexpected(std::string("the installer could not be written"));
    }
    return {};
}

std::expected<void, std::string> verify_script(const std::filesystem::path& path,
                                               const std::string& expected) {
    if (expected.empty()) {
        return std::unexpected(std::string(kNoVerifiedInstaller));
    }
    // Hashes the file on disk, the one the shell will read, rather than the bytes received, so a
    // damaged write shows up as a mismatch too.
    const auto digest = models::sha256_file_hex(path, 64 * 1024);
    if (!digest) {
        return std::unexpected(digest.error().message);
    }
    if (!models::digests_match(expected, *digest)) {
        return std::unexpected(
            std::string("the downloaded installer does not match the expected SHA-256 digest"));
    }
    return {};
}

// The exit status of `sh script`, with our standard streams.
std::expected<int, std::string> run_shell(const std::filesystem::path& script) {
    const std::string path = script.string();
    char sh[] = "sh";
    // The script is an argument of sh, so it needs no execute permission, which mkstemp does not
    // give.
    char* const argv[] = {sh, const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno.
    if (const int error = posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ); error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    int status = 0;
    // A signal may interrupt the wait; giving up then would let the script file be removed while
    // the shell still reads it.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
    }
    // A script killed by signal 9 gives 128 + 9 = 137, so a kill is not mistaken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::expected<int, std::string> fetch_and_run(const OllamaInstallConfig& config) {
    // Nothing is fetched when no digest could vouch for it.
    if (config.script_sha256.empty()) {
        return std::unexpected(std::string(kNoVerifiedInstaller));
    }
    // Lives until run_shell has returned, and that waits for the shell, so the file exists for the
    // whole run.
    TemporaryScript script;
    if (script.path().empty()) {
        return std::unexpected(std::string("no temporary file could be made for the installer"));
    }
    if (auto fetched = download_script(config.script_url, script.path()); !fetched) {
        return std::unexpected(fetched.error());
    }
    if (auto verified = verify_script(script.path(), config.script_sha256); !verified) {
        return std::unexpected(verified.error());
    }
    return run_shell(script.path());
}

}  // namespace

OllamaInstallConfig ollama_install_config() {
    // The quoted names are looked up in the environment; the bare ones are macros holding the
    // build's values.
    return {.script_url =
                setting("WIM_DAX_OLLAMA_INSTALL_SCRIPT_URL", WIM_DAX_OLLAMA_INSTALL_SCRIPT_URL),
            .script_sha256 = setting("WIM_DAX_OLLAMA_INSTALL_SCRIPT_SHA256",
                                     WIM_DAX_OLLAMA_INSTALL_SCRIPT_SHA256)};
}

std::expected<void, std::string> run_ollama_install(platform::EventSink& events,
                                                    const OllamaInstallConfig& config) {
    log::info(kOllamaLogTarget, "Starting Ollama installation...");
    emit(events, "ollama-install-progress", "Downloading Ollama installer...");
    const auto exit_status = fetch_and_run(config);
    if (!exit_status) {
        return std::unexpected(
            fmt::format("Failed to run install script: {}", exit_status.error()));
    }
    if (*exit_status != 0) {
        return std::unexpected(fmt::format(
            "Installation script failed. Please install Ollama manually from {}", kOllamaHomePage));
    }
    emit(events, "ollama-install-progress", "Starting Ollama service...");
    // When the lookup finds nothing even after the script succeeded, the bare name makes
    // start_detached_serve search PATH itself and return the error.
    const std::string program = find_ollama_binary().value_or("ollama");
    if (auto started = start_detached_serve(program); !started) {
        return std::unexpected(
            fmt::format("Failed to start Ollama service ({}): {}", program, started.error()));
    }
    std::this_thread::sleep_for(config.settle);
    emit(events, "ollama-install-complete", true);
    log::info(kOllamaLogTarget, "Ollama installation complete.");
    return {};
}

}  // namespace wim_dax::llm::ollama
