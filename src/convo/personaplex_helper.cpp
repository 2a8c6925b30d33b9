#include "convo/personaplex_helper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <thread>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "llm/local_llm/port_owner.h"
#include "platform/http/http_client.h"
#include "platform/log/log.h"
#include "platform/posix/file_trust.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/server_child.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kLog = "wim_dax::convo";
constexpr std::size_t kExitTailChars = 1000;
constexpr auto kHealthTimeout = std::chrono::seconds(5);

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::uint16_t port_from_environment() {
    const auto text = environment_value("WIM_DAX_PERSONAPLEX_PORT");
    if (!text) {
        return PERSONAPLEX_PORT;
    }
    const auto trimmed = text::trim(*text);
    std::uint16_t port = 0;
    const auto [end, error] =
        std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), port);
    return error == std::errc() && end == trimmed.data() + trimmed.size() && port != 0
               ? port
               : PERSONAPLEX_PORT;
}

}  // namespace

HelperOptions helper_options_from_environment() {
    HelperOptions options{.port = port_from_environment(),
                          .helper_variable = environment_value("WIM_DAX_PERSONAPLEX_HELPER"),
                          .search_path = which_audio_server};
    if (auto own = core::personaplex_helper_path()) {
        options.own_copy = std::move(*own);
    }
    if (auto cache = core::qwen3_cache_dir()) {
        options.qwen3_cache_dir = cache->string();
    }
    return options;
}

std::optional<fs::path> which_audio_server() {
    auto child = stt::servers::spawn_captured_child("/usr/bin/which", {std::string(kHelperProject)},
                                                    {}, "which");
    if (!child) {
        return std::nullopt;
    }
    const std::atomic<bool> never(false);
    const auto ended = stt::servers::await_child_or_stop(child->process, never);
    const auto& status = child->process.exit_status();
    if (!ended || !status || !WIFEXITED(status->wait_status) ||
        WEXITSTATUS(status->wait_status) != 0) {
        return std::nullopt;
    }
    const std::string found(text::trim(process::stderr_tail_after_exit(child->stdout_tail, 4096)));
    if (found.empty()) {
        return std::nullopt;
    }
    return fs::path(found);
}

bool trusted_helper_file(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        posix::writable_by_group_or_others(info) || !posix::owned_by_user_or_root(info)) {
        return false;
    }
    return ::access(path.c_str(), X_OK) == 0;
}

PersonaPlexHelper::PersonaPlexHelper(HelperOptions options) : options_(std::move(options)) {}

PersonaPlexHelper::~PersonaPlexHelper() {
    stop_audio_server();
}

std::string PersonaPlexHelper::url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", options_.port, path);
}

std::optional<pid_t> PersonaPlexHelper::child_pid() {
    const std::lock_guard lock(slot_mutex_);
    return slot_ ? std::optional(slot_->process.pid()) : std::nullopt;
}

PersonaPlexHelper::Probe PersonaPlexHelper::probe() {
    const http::Client client({.connect_timeout = kHealthTimeout,
                               .total_timeout = kHealthTimeout,
                               .follow_redirects = false,
                               .use_proxy = false});
    const auto response = client.send({.method = "GET", .url = url("/health")});
    if (!response || response->status() < 200 || response->status() > 299) {
        return Probe::Silent;
    }
    if (const auto pid = child_pid();
        pid && llm::local_llm::port_listener_belongs_to(*pid, options_.port)) {
        return Probe::Trusted;
    }
    const auto owners = llm::local_llm::port_listener_owners(options_.port);
    const bool ours = !owners.empty() &&
                      std::ranges::all_of(owners, [](uid_t owner) { return owner == ::getuid(); });
    return ours ? Probe::Trusted : Probe::Foreign;
}

bool PersonaPlexHelper::is_audio_server_healthy() {
    return probe() == Probe::Trusted;
}

std::vector<fs::path> PersonaPlexHelper::audio_server_candidates() const {
    std::vector<fs::path> paths;
    if (options_.helper_variable && text::is_valid_utf8(*options_.helper_variable)) {
        const auto trimmed = text::trim(*options_.helper_variable);
        if (!trimmed.empty()) {
            paths.emplace_back(trimmed);
        }
    }
    if (options_.own_copy) {
        paths.push_back(*options_.own_copy);
    }
    paths.emplace_back("/usr/local/bin/audio-server");
    return paths;
}

std::optional<fs::path> PersonaPlexHelper::find_executable() const {
    for (const auto& candidate : audio_server_candidates()) {
        if (trusted_helper_file(candidate)) {
            return candidate;
        }
    }
    if (options_.search_path) {
        if (auto found = options_.search_path(); found && trusted_helper_file(*found)) {
            return found;
        }
    }
    return std::nullopt;
}

std::string PersonaPlexHelper::not_found_message() const {
    std::string places;
    for (const auto& candidate : audio_server_candidates()) {
        places += text::utf8_lossy(candidate.native()) + ", ";
    }
    places += "$PATH (via `which audio-server`)";
    return fmt::format(
        "PersonaPlex helper binary (audio-server) not found. Set WIM_DAX_PERSONAPLEX_HELPER to "
        "the built helper binary, or install/build {} so one of these paths exists: {}",
        kHelperProject, places);
}

std::expected<void, std::string> PersonaPlexHelper::ensure_audio_server_running() {
    const std::lock_guard start(start_mutex_);
    const auto refusal = [this] {
        return std::unexpected(fmt::format(
            "Port {} is held by a program of another user; recordings are not sent to it.",
            options_.port));
    };
    switch (probe()) {
        case Probe::Trusted:
            return {};
        case Probe::Foreign:
            return refusal();
        case Probe::Silent:
            break;
    }
    const auto program = find_executable();
    if (!program) {
        return std::unexpected(not_found_message());
    }
    log::info(kLog, "Starting PersonaPlex audio-server from: {}", program->string());
    auto child =
        stt::servers::spawn_server_child(*program, {"--port", std::to_string(options_.port)},
                                         {{"PERSONAPLEX_MODEL_ID", options_.model_id},
                                          {"QWEN3_CACHE_DIR", options_.qwen3_cache_dir}},
                                         "personaplex");
    if (!child) {
        return std::unexpected(fmt::format("Failed to start audio-server: {}", child.error()));
    }
    {
        const std::lock_guard slot(slot_mutex_);
        // A child left from an earlier start would hold the port and its memory for good.
        if (slot_) {
            slot_->process.kill_and_reap();
        }
        slot_ = Running{std::move(child->process), std::move(child->stderr_tail)};
    }
    for (int attempt = 1; attempt <= options_.poll_attempts; ++attempt) {
        std::this_thread::sleep_for(options_.poll_interval);
        switch (probe()) {
            case Probe::Trusted:
                log::info(kLog, "PersonaPlex audio-server is healthy after {} attempts", attempt);
                return {};
            case Probe::Foreign:
                return refusal();
            case Probe::Silent:
                break;
        }
        const std::lock_guard slot(slot_mutex_);
        if (!slot_) {
            continue;
        }
        auto status = slot_->process.exit_status();
        if (!status) {
            status = slot_->process.try_wait().value_or(std::nullopt);
        }
        if (status) {
            const std::string tail(
                text::trim(process::stderr_tail_after_exit(slot_->stderr_tail, kExitTailChars)));
            slot_.reset();
            return std::unexpected(
                fmt::format("audio-server exited with {}: {}", status->text(), tail));
        }
    }
    log::warn(kLog, "PersonaPlex audio-server did not become healthy within timeout");
    return std::unexpected("audio-server started but did not become healthy within 30 seconds.");
}

void PersonaPlexHelper::stop_audio_server() {
    const std::lock_guard slot(slot_mutex_);
    if (!slot_) {
        return;
    }
    log::info(kLog, "Stopping PersonaPlex audio-server");
    slot_->process.kill_and_reap();
    slot_.reset();
}

}  // namespace wim_dax::convo
