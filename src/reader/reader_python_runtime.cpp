/*
 * Finds a Python interpreter for the Reader's scripts and builds the private virtual environment
 * they run in. ensure_reader_runtime returns a configured interpreter or an environment whose
 * marker matches; otherwise it creates the environment from a base interpreter, installs the
 * hash-checked requirements and writes the marker, all under one process-wide mutex. Base
 * interpreters are walked in a fixed order by for_each_reader_python, which find_reader_python and
 * find_reader_python_with share. The latter also asks candidates for modules and keeps its choice
 * in ChosenPythons. resolve_reader_script locates the scripts themselves.
 */
#include "reader/reader_python_runtime.h"

#include <sys/stat.h>

#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "reader/reader_files.h"
#include "reader/reader_helper_runner.h"
#include "reader/reader_text.h"

namespace wim_dax::reader {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixedCandidates[] = {"/opt/homebrew/bin/python3.11",
                                            "/opt/homebrew/opt/python@3.11/bin/python3.11",
                                            "/usr/local/bin/python3.11"};
constexpr const char* kPathNames[] = {"python3.11", "python3", "python"};
// A base interpreter that cannot say within this time which modules it has is passed over.
constexpr std::chrono::seconds kModuleProbeLimit{20};

// Two preparations at once would clear and fill the same environment.
std::mutex& runtime_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Needs both the interpreter file and a marker whose trimmed text equals the current tag. Changing
// kReaderRuntimeTag therefore makes an existing environment count as incomplete and due for a
// rebuild.
bool runtime_is_complete(const fs::path& python, const fs::path& marker) {
    if (!names_regular_file(python)) {
        return false;
    }
    const auto content = read_file_bytes(marker);
    return content && text::trim(*content) == kReaderRuntimeTag;
}

// Runs the base interpreter's venv module; --clear empties an existing folder first, so remains of
// an earlier attempt do not mix with the new environment.
std::expected<void, std::string> create_venv(const fs::path& base, const fs::path& venv) {
    auto finished =
        run_child_captured({.program = base, .arguments = {"-m", "venv", "--clear", venv.string()}},
                           std::nullopt, kHelperStderrCap);
    if (!finished) {
        return std::unexpected(fmt::format("Failed to create Reader runtime with '{}': {}",
                                           base.string(), finished.error().detail));
    }
    const int status = finished->status.wait_status;
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child
    // ended by a signal counts as a failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected(
            describe_process_failure("Reader Python runtime creation failed", *finished));
    }
    return {};
}

std::expected<void, std::string> write_marker(const fs::path& marker) {
    auto written = kv_store::write_file_atomically(marker, std::string(kReaderRuntimeTag) + "\n");
    if (!written) {
        return std::unexpected(fmt::format("Failed to write Reader runtime marker '{}': {}",
                                           marker.string(), written.error()));
    }
    return {};
}

// Calls `visit` with each base interpreter in the order they are preferred until it answers
// true.
template <typename Visit>
void for_each_reader_python(Visit&& visit) {
    // The order is the environment variables, the fixed places, then PATH. Nothing filters
    // repeats, so an interpreter reachable by several routes is visited once for each.
    for (const char* variable : {"WIM_DAX_READER_PYTHON", "OCR_RUNTIME_PYTHON"}) {
        if (auto python = env_file_path(variable); python && visit(*python)) {
            return;
        }
    }
    for (const char* candidate : kFixedCandidates) {
        if (names_regular_file(candidate) && visit(fs::path(candidate))) {
            return;
        }
    }
    const char* path_value = std::getenv("PATH");
    if (path_value == nullptr) {
        return;
    }
    std::string_view rest(path_value);
    // One PATH piece per round. "/usr/bin::bin:/opt/bin" searches /usr/bin and /opt/bin and passes
    // over the empty and the relative piece. Without a further colon, substr takes the whole rest
    // and the loop ends after it.
    while (true) {
        const auto colon = rest.find(':');
        const auto piece = rest.substr(0, colon);
        // An empty or relative piece would run a program from whatever folder is current.
        if (!piece.empty() && piece.front() == '/') {
            for (const char* name : kPathNames) {
                const fs::path candidate = fs::path(piece) / name;
                if (names_regular_file(candidate) && visit(candidate)) {
                    return;
                }
            }
        }
        if (colon == std::string_view::npos) {
            return;
        }
        rest.remove_prefix(colon + 1);
    }
}

// The interpreters chosen for a set of modules among a list of candidates, so that a Python
// without them that stands first is asked once, not before every page. Only a choice is kept:
// after a missing module is installed the next search finds it.
class ChosenPythons {
public:
    std::optional<fs::path> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto found = chosen_.find(key);
        if (found == chosen_.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    void remember(std::string key, const fs::path& python) {
        std::lock_guard lock(mutex_);
        chosen_.insert_or_assign(std::move(key), python);
    }

private:
    std::mutex mutex_;
    std::map<std::string, fs::path> chosen_;
};

ChosenPythons& chosen_pythons() {
    static ChosenPythons chosen;
    return chosen;
}

// Whether `python` finds every one of `modules`, asked without importing them.
bool has_python_modules(const fs::path& python, std::span<const std::string_view> modules) {
    if (modules.empty()) {
        return true;
    }
    // With -c, sys.argv[0] is "-c" itself, so the module names start at index 1. Exit status 0
    // means that all were found.
    std::vector<std::string> arguments{
        "-c",
        "import importlib.util, sys\n"
        "sys.exit(0 if all(importlib.util.find_spec(m) for m in sys.argv[1:]) else 1)"};
    arguments.insert(arguments.end(), modules.begin(), modules.end());
    const auto finished = run_child_captured({.program = python, .arguments = std::move(arguments)},
                                             kModuleProbeLimit, 0);
    // A probe that fails to start, dies by a signal or exits with another status counts as a no.
    return finished && WIFEXITED(finished->status.wait_status) &&
           WEXITSTATUS(finished->status.wait_status) == 0;
}

}  // namespace

// An unset variable, a value that isn't valid UTF-8 and a path without a regular file all give
// nullopt, so callers move on to their next source.
std::optional<fs::path> env_file_path(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || !text::is_valid_utf8(value)) {
        return std::nullopt;
    }
    const fs::path path(value);
    if (!names_regular_file(path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<fs::path> find_reader_python() {
    std::optional<fs::path> found;
    for_each_reader_python([&](const fs::path& python) {
        found = python;
        return true;
    });
    return found;
}

// Collects all candidates first, because the whole list is part of the cache key: the module names
// joined by commas, then each path on its own line, such as "fitz\n/usr/bin/python3". When an
// interpreter appears, disappears or changes place, the key differs and the old choice is not
// reused.
std::optional<fs::path> find_reader_python_with(std::span<const std::string_view> modules) {
    std::vector<fs::path> candidates;
    std::string key = fmt::format("{}", fmt::join(modules, ","));
    for_each_reader_python([&](const fs::path& python) {
        candidates.push_back(python);
        key += '\n' + python.native();
        return false;
    });
    if (candidates.empty()) {
        return std::nullopt;
    }
    if (auto known = chosen_pythons().find(key)) {
        return known;
    }
    for (const auto& python : candidates) {
        if (has_python_modules(python, modules)) {
            chosen_pythons().remember(std::move(key), python);
            return python;
        }
    }
    // No candidate has the modules. The first is returned but not remembered, so the next call
    // probes them all again.
    return candidates.front();
}

// The environment variable replaces the built-in value even when it is blank, so setting it to an
// empty string turns the requirements off.
std::optional<fs::path> reader_runtime_requirements() {
    const char* value = std::getenv("WIM_DAX_READER_RUNTIME_REQUIREMENTS");
    const std::string configured =
        value != nullptr ? std::string(value) : std::string(WIM_DAX_READER_RUNTIME_REQUIREMENTS);
    if (text::trim(configured).empty()) {
        return std::nullopt;
    }
    return fs::path(configured);
}

std::expected<fs::path, std::string> ensure_reader_runtime() {
    // A configured interpreter is used as it is: no marker check, no install and no lock.
    if (auto python = env_file_path("WIM_DAX_READER_PYTHON")) {
        return *python;
    }
    const auto root = core::reader_runtime_dir();
    if (!root) {
        return std::unexpected("Failed to resolve Reader runtime directory: " + root.error());
    }
    const fs::path venv = *root / ".venv";
    const fs::path python = venv / "bin" / "python";
    const fs::path marker = *root / kReaderRuntimeMarker;
    // Held from the check to the end of the build, so a second caller waits and then finds the
    // finished environment instead of clearing it.
    std::lock_guard lock(runtime_mutex());
    if (runtime_is_complete(python, marker)) {
        return python;
    }
    // Installing unverified packages would run downloaded code with the user's rights.
    const auto requirements = reader_runtime_requirements();
    // page_interpreter compares this exact text to decide whether a system Python may serve
    // instead, so it must be passed on unaltered.
    if (!requirements) {
        return std::unexpected(std::string(kNoVerifiedReaderPackages));
    }
    std::error_code error;
    fs::create_directories(*root, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create Reader runtime directory '{}': {}",
                                           root->string(), error.message()));
    }
    const auto base = find_reader_python();
    if (!base) {
        return std::unexpected(
            std::string("Could not locate Python to create the Reader runtime."));
    }
    // The rebuild empties the environment, so the aligner's packages go with it.
    fs::remove(*root / kReaderAlignMarker, error);
    if (auto created = create_venv(*base, venv); !created) {
        return std::unexpected(created.error());
    }
    // Runs the new environment's own interpreter, so the packages land there and not in the base
    // Python. With --require-hashes pip refuses a package whose hash isn't listed in the
    // requirements file.
    if (auto installed = run_reader_python_module(
            python, {"install", "--disable-pip-version-check", "--no-input", "--require-hashes",
                     "-r", requirements->string()});
        !installed) {
        return std::unexpected(installed.error());
    }
    // Written last: the marker is what lets later calls skip the build.
    if (auto written = write_marker(marker); !written) {
        return std::unexpected(written.error());
    }
    return python;
}

std::expected<void, std::string> run_reader_python_module(
    const fs::path& python, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-m", "pip"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    auto finished =
        run_child_captured({.program = python, .arguments = std::move(all)}, std::nullopt, 0);
    if (!finished) {
        return std::unexpected(fmt::format("Failed to run '{} -m {}': {}", python.string(), "pip",
                                           finished.error().detail));
    }
    const int status = finished->status.wait_status;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected(
            describe_process_failure("Reader Python module 'pip' failed", *finished));
    }
    return {};
}

std::expected<fs::path, std::string> resolve_reader_script(std::string_view script) {
    std::string stem(fs::path(script).stem().string());
    for (char& c : stem) {
        // std::toupper is undefined for a negative char, hence the cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string variable = "WIM_DAX_" + stem;
    if (auto path = env_file_path(variable.c_str())) {
        return *path;
    }
    auto resource = core::resolve_resource_path(fmt::format("resources/python/{}", script));
    if (!resource) {
        return std::unexpected(
            fmt::format("Failed to resolve Reader script '{}': {}", script, resource.error()));
    }
    return *resource;
}

}  // namespace wim_dax::reader
