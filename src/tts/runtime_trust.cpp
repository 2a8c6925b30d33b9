/*
 * Checks the places a speech runtime would be run from and turns the first fault into a sentence
 * for the user. The folder's own chain comes first, then the checkout found in it, two entry
 * scripts and the interpreter. Each refusal names the folder the caller passed and quotes the part
 * that failed. Nothing is kept between calls, so a result describes the file system only at that
 * moment.
 */
#include "tts/runtime_trust.h"

#include <vector>

#include <fmt/core.h>

#include "platform/posix/folder_trust.h"
#include "platform/posix/system_error.h"
#include "tts/runtime_location.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// `path` as the system finds it, and every folder it lies in, from the root down.
std::expected<void, std::string> check_chain(const fs::path& folder, const fs::path& path) {
    const auto untrusted = posix::first_untrusted_part(path);
    if (!untrusted) {
        return {};
    }
    const std::string part = untrusted->part.string();
    switch (untrusted->fault) {
        case posix::TrustFault::Uninspectable:
            return std::unexpected(
                fmt::format("Failed to inspect the speech runtime folder '{}': {}", folder.string(),
                            posix::os_error_text(untrusted->error)));
        case posix::TrustFault::Relative:
            return std::unexpected(fmt::format(
                "The speech runtime folder '{}' cannot be used: '{}' is not an absolute path.",
                folder.string(), part));
        case posix::TrustFault::OtherOwner:
            return std::unexpected(
                fmt::format("The speech runtime folder '{}' cannot be used: '{}' belongs to "
                            "another user, and Wim Dax would run the program in it as you.",
                            folder.string(), part));
        // Any fault without a case of its own gets this wording, so a new kind of fault needs its
        // own case if the sentence does not fit it.
        default:
            return std::unexpected(
                fmt::format("The speech runtime folder '{}' cannot be used: other users can "
                            "change '{}', and Wim Dax would run the program in it as you.",
                            folder.string(), part));
    }
}

}  // namespace

std::expected<void, std::string> check_speech_runtime_folder(const fs::path& folder) {
    // The folder is both the name shown and the path checked here; its chain must pass before
    // anything inside it is looked up.
    if (auto sound = check_chain(folder, folder); !sound) {
        return sound;
    }
    const auto checkout = speech_runtime_checkout_in(folder);
    // Without a checkout there is no script or interpreter to check, so the folder's own result
    // stands.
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
