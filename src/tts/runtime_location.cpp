/*
 * Finds the speech runtime on disk and the Python interpreter that belongs to it. The search goes
 * from the folder in the settings to the installed runtime under the models folder and then to a
 * folder in the user's home, and the first checkout recognised wins. All three places are judged
 * by the same test of known folder layouts. File system errors during these checks count as "not
 * there" and do not throw.
 */
#include "tts/runtime_location.h"

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "settings/field/speech_runtime_path.h"
#include "tts/runtime_trust.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::sidecar";

// The error_code overload matters: without it, an unreadable parent folder would throw.
bool path_exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// The first entry of the folder for which `match` gives a checkout.
template <typename Match>
std::optional<fs::path> first_entry(const fs::path& dir, Match match) {
    std::error_code error;
    // A missing or unreadable folder gives none. Directory order is unspecified, so with several
    // matching entries any of them may be returned.
    fs::directory_iterator it(dir, error);
    if (error) {
        return std::nullopt;
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        if (auto found = match(it->path())) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> installed_checkout() {
    const auto models = core::tts_models_dir();
    if (!models || !is_folder(*models / "runtime")) {
        return std::nullopt;
    }
    const auto installed = *models / "runtime";
    if (auto found = speech_runtime_checkout_in(installed)) {
        return found;
    }
    // The call above already looks for runtime/app.py in the direct entries. This pass applies the
    // full test to each entry, so it also accepts the other layouts and checkouts one level
    // deeper.
    return first_entry(installed,
                       [](const fs::path& entry) { return speech_runtime_checkout_in(entry); });
}

// The checkout of the folder the user named; none, with the reason logged, when it holds none or
// is not the user's alone. Checked at each use: the folder may have changed hands since it was
// chosen, or a settings file may name it that the window never checked.
std::optional<fs::path> custom_checkout(const std::string& custom) {
    if (auto trusted = check_speech_runtime_folder(custom); !trusted) {
        log::warn(kLogTarget, "{}", trusted.error());
        return std::nullopt;
    }
    if (auto found = speech_runtime_checkout_in(custom)) {
        return found;
    }
    log::warn(kLogTarget, "Custom speech_runtime_path '{}' does not contain a valid Speech runtime",
              custom);
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> speech_runtime_checkout_in(const fs::path& dir) {
    if (path_exists(dir / "runtime" / "app.py")) {
        return dir;
    }
    // The second layout needs both the bridge script and the folder of streaming voices; the
    // script alone is not enough.
    if (path_exists(dir / "vibevoice_bridge.py") &&
        is_folder(dir / "vendor" / "VibeVoice" / "demo" / "voices" / "streaming_model")) {
        return dir;
    }
    // Here the runtime folder itself was given, so the checkout is its parent: /opt/speech/runtime
    // with an app.py gives /opt/speech.
    if (path_exists(dir / "app.py") && dir.filename() == "runtime") {
        // A bare relative "runtime" has no parent path, and returning an empty path would look
        // like a find.
        if (!dir.has_parent_path() || dir.parent_path() == dir) {
            return std::nullopt;
        }
        return dir.parent_path();
    }
    // Goes down one level only and accepts just the runtime/app.py layout.
    return first_entry(dir, [](const fs::path& entry) -> std::optional<fs::path> {
        if (is_folder(entry) && path_exists(entry / "runtime" / "app.py")) {
            return entry;
        }
        return std::nullopt;
    });
}

std::optional<fs::path> find_speech_runtime_checkout(const settings::AppSettings& settings) {
    if (const auto& custom = settings::field::speech_runtime_path(settings);
        custom && !text::trim(*custom).empty()) {
        // A custom folder that fails its checks does not end the search; the installed runtime is
        // tried next.
        if (auto found = custom_checkout(*custom)) {
            return found;
        }
    }
    if (auto found = installed_checkout()) {
        return found;
    }
    if (const auto home = core::home_dir()) {
        return speech_runtime_checkout_in(*home / "Apps" / "Speech");
    }
    return std::nullopt;
}

fs::path speech_runtime_dir() {
    const auto models = core::tts_models_dir();
    // Without a models folder the path is relative to the working directory:
    // ./models/tts/runtime/linux-x64. Nothing is created or checked here.
    return (models ? *models : fs::path(".") / "models" / "tts") / "runtime" / "linux-x64";
}

std::optional<fs::path> runtime_python_path(const fs::path& dir) {
    // The order is the preference: interpreters under .python come before the virtual
    // environments, and the first that exists is taken without being run.
    for (const auto* candidate :
         {".python/bin/python3", ".python/bin/python3.11", ".python/bin/python",
          "runtime/.venv/bin/python", ".venv/bin/python", "venv/bin/python"}) {
        if (path_exists(dir / candidate)) {
            return dir / candidate;
        }
    }
    return std::nullopt;
}

}  // namespace wim_dax::tts
