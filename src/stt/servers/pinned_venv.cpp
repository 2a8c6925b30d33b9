/*
 * Builds and checks pinned Python environments in small steps that a caller strings together:
 * compare the marker, create the venv, find the hash lock, then run pip with the lock's arguments.
 * The steps that can fail return a finished message and keep a program that never started apart
 * from one that ended with a non-zero status. No step takes the build lock itself, so a caller
 * holds the mutex from venv_build_lock around the whole sequence.
 */
#include "stt/servers/pinned_venv.h"

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fmt/core.h>
#include <fmt/ranges.h>

#include "core/storage/storage_paths.h"
#include "models/program_output.h"
#include "platform/text/trim.h"

namespace wim_dax::stt::servers {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotStarted = "the program could not be started";

}  // namespace

bool marker_matches(const fs::path& marker, std::string_view text) {
    std::ifstream file(marker);
    if (!file) {
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    // Only the file's content is trimmed, so a marker holding "v3" and a newline matches "v3",
    // while a `text` with outer white space can never match.
    return text::trim_ascii(content.str()) == text;
}

std::expected<void, std::string> create_venv(const fs::path& base, const fs::path& dir,
                                             VenvNames names) {
    // --clear empties an existing folder first, so remains of an interrupted build do not end up
    // in the new environment.
    const auto created = models::run_program({base.string(), "-m", "venv", "--clear", dir.string()},
                                             models::kInstallerLimits);
    if (!created) {
        return std::unexpected(fmt::format("Failed to create {} venv with {}: {}", names.venv,
                                           base.string(), kNotStarted));
    }
    if (created->exit_status != 0) {
        return std::unexpected(fmt::format("Failed to create {} venv with {} (exit status {}).",
                                           names.venv, base.string(), created->exit_status));
    }
    return {};
}

std::expected<fs::path, std::string> environment_lock(std::string_view name, VenvNames names) {
    const auto lock =
        core::resolve_resource_path(fmt::format("resources/python/locks/{}.lock", name));
    if (!lock) {
        return std::unexpected(
            fmt::format("The hash lock of the {} is missing: {}", names.environment, lock.error()));
    }
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined is reported as
    // missing, just like a folder of that name.
    if (!fs::is_regular_file(*lock, error)) {
        return std::unexpected(fmt::format("The hash lock of the {} is missing: {}",
                                           names.environment, lock->string()));
    }
    return *lock;
}

std::vector<std::string> locked_install_arguments(const fs::path& lock) {
    // --require-hashes makes pip reject a requirement without a hash, and --no-input keeps it from
    // waiting for an answer nobody can type.
    return {"-m",         "pip",
            "install",    "--disable-pip-version-check",
            "--no-input", "--require-hashes",
            "-r",         lock.string()};
}

std::expected<void, std::string> run_venv_step(const fs::path& python,
                                               const std::vector<std::string>& arguments,
                                               VenvNames names) {
    std::vector<std::string> argv{python.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Messages show the arguments without the interpreter's path, for example '-m pip install
    // ...'.
    const std::string shown = fmt::format("{}", fmt::join(arguments, " "));
    const auto ran = models::run_program(argv, models::kInstallerLimits);
    if (!ran) {
        return std::unexpected(fmt::format("Failed to run '{}' inside the {} venv: {}", shown,
                                           names.venv, kNotStarted));
    }
    if (ran->exit_status != 0) {
        return std::unexpected(fmt::format("{} setup failed while running '{}' (exit status {}).",
                                           names.environment, shown, ran->exit_status));
    }
    return {};
}

std::mutex& venv_build_lock(const fs::path& dir) {
    static std::mutex registry_lock;
    static std::map<fs::path, std::unique_ptr<std::mutex>> locks;
    const std::lock_guard guard(registry_lock);
    // Normalising is purely textual, so "envs/./a" and "envs/a" share one mutex and the folder
    // need not exist yet. The map owns each mutex through a pointer and never erases it, which
    // keeps the returned reference valid after registry_lock is released.
    auto& lock = locks[dir.lexically_normal()];
    if (!lock) {
        lock = std::make_unique<std::mutex>();
    }
    return *lock;
}

}  // namespace wim_dax::stt::servers
