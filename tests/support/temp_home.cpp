/*
 * Builds a throwaway folder tree, points the process environment at it and undoes both at the end.
 * The constructor and the public setters change variables through set_env and unset_env, which
 * first have remember() store the value found before; the destructor plays saved_ back and then
 * deletes the tree. The environment belongs to the whole process, so programs started during the
 * object's lifetime inherit the changes.
 */
#include "support/temp_home.h"

#include "support/free_ports.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace wim_dax::test {
namespace {

std::filesystem::path make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wim-dax-test-XXXXXX").string();
    // mkdtemp creates the folder and replaces the six X in place, so `pattern` holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("The temporary test home could not be created: " +
                                 std::error_code(errno, std::generic_category()).message());
    }
    return pattern;
}

// Collects copies of the names first, because unsetting a variable while walking environ would
// move the entries under the loop.
std::vector<std::string> inherited_overrides() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (text.starts_with("WIM_DAX_")) {
            names.emplace_back(text.substr(0, text.find('=')));
        }
    }
    return names;
}

}  // namespace

TempHome::TempHome() : root_(make_root()) {
    for (const auto& folder : {home(), config_dir(), data_dir(), cache_dir(), state_dir()}) {
        std::filesystem::create_directories(folder);
    }
    std::filesystem::create_directories(runtime_dir());
    std::filesystem::permissions(runtime_dir(), std::filesystem::perms::owner_all);

    set_env("HOME", home().string());
    set_env("XDG_CONFIG_HOME", config_dir().string());
    set_env("XDG_DATA_HOME", data_dir().string());
    set_env("XDG_CACHE_HOME", cache_dir().string());
    set_env("XDG_STATE_HOME", state_dir().string());
    set_env("XDG_RUNTIME_DIR", runtime_dir().string());
    // This has to run before the WIM_DAX_ variables are set below, or it would clear them too.
    for (const auto& name : inherited_overrides()) {
        unset_env(name);
    }
    // The application's asset server gets ports of its own, so tests run side by side.
    std::string ports;
    for (const auto port : free_loopback_ports(4)) {
        ports += (ports.empty() ? "" : ",") + std::to_string(port);
    }
    set_env("WIM_DAX_ASSET_SERVER_PORTS", ports);
    // The built-in recogniser hears with pocketsphinx, quick and the same on every machine
    // under the sanitizers; the tests of its Whisper lift this.
    set_env("WIM_DAX_BUILTIN_RECOGNISER", "pocketsphinx");
}

TempHome::~TempHome() {
    for (const auto& [name, value] : saved_) {
        // An empty optional means the variable did not exist, so it is removed again rather than
        // set to an empty string.
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    // With an error_code remove_all reports failure without throwing a filesystem error out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path TempHome::override_dir(std::string_view variable) {
    const auto folder = root_ / "overrides" / std::string(variable);
    std::filesystem::create_directories(folder);
    set_env(variable, folder.string());
    return folder;
}

void TempHome::set_env(std::string_view name, std::string_view value) {
    const std::string key(name);
    remember(key);
    setenv(key.c_str(), std::string(value).c_str(), 1);
}

void TempHome::unset_env(std::string_view name) {
    const std::string key(name);
    remember(key);
    unsetenv(key.c_str());
}

void TempHome::remember(const std::string& name) {
    // Only the first value counts: on a second change the environment already holds the home's own
    // value, which must not replace the one to restore.
    if (saved_.contains(name)) {
        return;
    }
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace wim_dax::test
