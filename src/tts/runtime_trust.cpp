#include "tts/runtime_trust.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include <fmt/core.h>

#include "platform/posix/file_trust.h"
#include "platform/posix/system_error.h"
#include "tts/runtime_location.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// A folder above the runtime may be one that everybody writes to when it is sticky, as /tmp is:
// nobody else may rename or remove what is another's in it.
std::expected<void, std::string> check_part(const fs::path& folder, const fs::path& part,
                                            bool above) {
    struct stat status {};
    if (::stat(part.c_str(), &status) != 0) {
        return std::unexpected(fmt::format("Failed to inspect the speech runtime folder '{}': {}",
                                           folder.string(), posix::os_error_text(errno)));
    }
    if (!posix::owned_by_user_or_root(status)) {
        return std::unexpected(
            fmt::format("The speech runtime folder '{}' cannot be used: '{}' belongs to another "
                        "user, and Wim Dax would run the program in it as you.",
                        folder.string(), part.string()));
    }
    const bool sticky_folder = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    if (posix::writable_by_group_or_others(status) && !(above && sticky_folder)) {
        return std::unexpected(
            fmt::format("The speech runtime folder '{}' cannot be used: other users can change "
                        "'{}', and Wim Dax would run the program in it as you.",
                        folder.string(), part.string()));
    }
    return {};
}

// `path` as the system finds it, and every folder it lies in, from the root down.
std::expected<void, std::string> check_chain(const fs::path& folder, const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (error) {
        return {};  // nothing there to run
    }
    fs::path part;
    for (const auto& component : canonical) {
        part /= component;
        if (auto sound = check_part(folder, part, part != canonical); !sound) {
            return sound;
        }
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_speech_runtime_folder(const fs::path& folder) {
    if (auto sound = check_chain(folder, folder); !sound) {
        return sound;
    }
    const auto checkout = speech_runtime_checkout_in(folder);
    if (!checkout) {
        return {};
    }
    // What `python -m runtime.app` (or the VibeVoice bridge) starts from, and the interpreter:
    // its link is followed, and the folder holding the link is checked as well.
    std::vector<fs::path> run = {*checkout, *checkout / "runtime" / "app.py",
                                 *checkout / "vibevoice_bridge.py"};
    if (const auto python = runtime_python_path(*checkout)) {
        run.push_back(python->parent_path());
        run.push_back(*python);
    }
    for (const auto& path : run) {
        if (auto sound = check_chain(folder, path); !sound) {
            return sound;
        }
    }
    return {};
}

}  // namespace wim_dax::tts
