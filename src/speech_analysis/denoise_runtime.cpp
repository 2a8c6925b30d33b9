/*
 * Finds or builds the private Python environment for DeepFilterNet and runs the enhancement script
 * in it. A request tries an override file from the environment first, then an interpreter with a
 * matching marker, and builds only when neither is there. The build runs under a lock for its
 * directory and ends by writing the marker that later requests look for. DenoiseSetupSlot holds
 * the cancel flag of a set-up and passes it down, so one store stops the running child and the
 * steps after it.
 */
#include "speech_analysis/denoise_runtime.h"

#include <cstdlib>
#include <system_error>

#include <fmt/core.h>

#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "stt/servers/pinned_venv.h"

namespace wim_dax::speech_analysis {
namespace {

namespace fs = std::filesystem;

// The slice keeps major and minor only: 3.11.9 becomes (3, 11) and passes, while the full tuple
// would compare greater than (3, 11) and fail. 3.12 exits with 1.
constexpr std::string_view kVersionProbe =
    "import sys; raise SystemExit(0 if (3, 8) <= sys.version_info[:2] <= (3, 11) else 1)";
// Loading the model once during set-up makes a broken install fail here, not at the first
// enhancement.
constexpr std::string_view kWarmup =
    "from df.enhance import init_df\ninit_df(log_level='ERROR', log_file=None)\n";

struct RuntimePaths {
    fs::path dir;
    fs::path venv;
    fs::path python;
    fs::path marker;
};

std::expected<RuntimePaths, std::string> runtime_paths() {
    const auto data_dir = core::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Failed to resolve denoise runtime directory: {}", data_dir.error()));
    }
    const fs::path dir = *data_dir / "models" / "denoise-runtime";
    return RuntimePaths{dir, dir / ".venv", dir / ".venv" / "bin" / "python",
                        dir / "denoise-runtime.version"};
}

bool regular_file(const fs::path& path) {
    // The error_code overload turns an unreadable path into false instead of an exception. Links
    // are followed, so the linked interpreter of a venv counts as a file.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// An override is used only when it names an existing file.
std::optional<fs::path> file_override(const char* variable) {
    const char* value = std::getenv(variable);
    // The null test has to come first, since the other two read the string. A value that fails a
    // test is ignored without an error, and the caller goes on as if it were unset.
    if (value == nullptr || !text::is_valid_utf8(value) || !regular_file(value)) {
        return std::nullopt;
    }
    return fs::path(value);
}

bool installed_at(const RuntimePaths& paths) {
    // Both are needed: new pins in kDenoiseRuntimeMarker make an environment with the old marker
    // count as missing, which leads to a rebuild.
    return regular_file(paths.python) &&
           stt::servers::marker_matches(paths.marker, kDenoiseRuntimeMarker);
}

bool is_cancelled(const CancelFlag& cancel) {
    return cancel && cancel->load();
}

bool qualifies(const fs::path& candidate) {
    if (!regular_file(candidate)) {
        return false;
    }
    const auto probe = process::run_to_end({candidate.string(), "-c", std::string(kVersionProbe)});
    // exit_code is empty after a signal, and an empty optional never equals 0.
    return probe && probe->exit_code == 0;
}

std::optional<fs::path> find_base_interpreter() {
    std::vector<fs::path> candidates;
    // Only a candidate: it goes first but must still pass the version probe.
    if (const char* reader = std::getenv("WIM_DAX_READER_PYTHON");
        reader != nullptr && text::is_valid_utf8(reader)) {
        candidates.emplace_back(reader);
    }
    for (const char* fixed :
         {"/opt/homebrew/bin/python3.11", "/opt/homebrew/opt/python@3.11/bin/python3.11",
          "/opt/homebrew/bin/python3.10", "/opt/homebrew/opt/python@3.10/bin/python3.10",
          "/usr/local/bin/python3.11", "/usr/local/bin/python3.10"}) {
        candidates.emplace_back(fixed);
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        // Without a colon, substr(0, npos) takes the whole remainder as the last directory.
        const fs::path dir(std::string(rest.substr(0, colon)));
        // npos + 1 wraps to 0, so without this case the last directory would be read for ever. For
        // "/usr/bin:/bin" rest becomes "/bin" and then empty.
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        for (const char* name :
             {"python3.11", "python3.10", "python3.9", "python3.8", "python3", "python"}) {
            // One directory is used up before the next, so a python3 of a fitting version in an
            // earlier directory beats python3.11 in a later one.
            candidates.push_back(dir / name);
        }
    }
    for (const auto& candidate : candidates) {
        if (qualifies(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string failure_text(std::string_view context, const process::ProgramRun& run) {
    std::string detail(text::trim_ascii(text::utf8_lossy(run.standard_error)));
    if (detail.empty()) {
        detail = run.exit_code ? fmt::format("exit status: {}", *run.exit_code)
                               : std::string("exit status: terminated by a signal");
    }
    return fmt::format("{}: {}", context, detail);
}

// A step that must exit 0; the context names it in the failure text.
std::expected<void, std::string> required_step(const std::vector<std::string>& argv,
                                               std::string_view label, std::string_view context,
                                               const CancelFlag& cancel) {
    auto run = run_denoise_setup_step(argv, label, cancel);
    if (!run) {
        return std::unexpected(std::move(run.error()));
    }
    // A child ended by a signal has no exit code and so fails here too.
    if (run->exit_code != 0) {
        return std::unexpected(failure_text(context, *run));
    }
    return {};
}

// Steps 4 to 12: a fresh environment, the pins, the model warm-up, then the marker.
std::expected<fs::path, std::string> build(const RuntimePaths& paths, const CancelFlag& cancel) {
    std::error_code error;
    fs::create_directories(paths.dir, error);
    if (error) {
        return std::unexpected(fmt::format("Failed to create denoise runtime directory '{}': {}",
                                           paths.dir.string(), error.message()));
    }
    const auto base = find_base_interpreter();
    if (!base) {
        return std::unexpected(std::string(
            "Could not find a supported Python 3.8-3.11 interpreter to set up the DeepFilterNet "
            "runtime. Install Python 3.11 (e.g. `sudo apt install python3.11-venv`) and try "
            "again."));
    }
    const auto lock = stt::servers::environment_lock(
        "denoise", {.venv = "denoise", .environment = "denoise runtime"});
    if (!lock) {
        return std::unexpected(lock.error());
    }
    // The interpreter probes do not see the flag, so a cancel during the search is noticed here,
    // before the old environment is cleared.
    if (is_cancelled(cancel)) {
        return std::unexpected(std::string(kDenoiseCancelled));
    }
    // --clear empties an existing environment, so leftovers of an earlier attempt do not mix with
    // the new packages.
    if (auto created = required_step({base->string(), "-m", "venv", "--clear", paths.venv.string()},
                                     fmt::format("{} -m venv", base->string()),
                                     "DeepFilterNet runtime creation failed", cancel);
        !created) {
        return std::unexpected(std::move(created.error()));
    }
    // Run through the new environment's interpreter, the install lands there and not in the base
    // Python.
    const std::string python = paths.python.string();
    // Only the locked files, each checked against its digest: nothing else is fetched.
    std::vector<std::string> argv{python};
    const auto install = stt::servers::locked_install_arguments(*lock);
    argv.insert(argv.end(), install.begin(), install.end());
    if (auto ran =
            required_step(argv, python + " -m pip", "Denoise runtime 'pip' step failed", cancel);
        !ran) {
        return std::unexpected(std::move(ran.error()));
    }
    if (auto warmed = required_step({python, "-c", std::string(kWarmup)},
                                    python + " -c <DeepFilterNet model warmup failed>",
                                    "DeepFilterNet model warmup failed", cancel);
        !warmed) {
        return std::unexpected(std::move(warmed.error()));
    }
    // Catches a cancel that came after the last child ended; once the marker is written the
    // runtime counts as installed.
    if (is_cancelled(cancel)) {
        return std::unexpected(std::string(kDenoiseCancelled));
    }
    if (auto written = kv_store::write_file_atomically(paths.marker,
                                                       std::string(kDenoiseRuntimeMarker) + "\n");
        !written) {
        return std::unexpected(fmt::format("Failed to write denoise runtime marker '{}': {}",
                                           paths.marker.string(), written.error()));
    }
    return paths.python;
}

std::expected<fs::path, std::string> sidecar_script() {
    if (auto chosen = file_override("WIM_DAX_DENOISE_SIDECAR")) {
        return *chosen;
    }
    auto script = core::resolve_resource_path("resources/python/denoise_sidecar.py");
    if (!script) {
        return std::unexpected(
            fmt::format("Failed to resolve DeepFilterNet sidecar: {}", script.error()));
    }
    return *script;
}

}  // namespace

bool is_denoise_runtime_installed() {
    // An override counts as installed without a marker or version check.
    if (file_override("WIM_DAX_DENOISE_PYTHON")) {
        return true;
    }
    const auto paths = runtime_paths();
    return paths && installed_at(*paths);
}

std::expected<fs::path, std::string> ensure_denoise_runtime(const CancelFlag& cancel) {
    if (auto chosen = file_override("WIM_DAX_DENOISE_PYTHON")) {
        return *chosen;
    }
    const auto paths = runtime_paths();
    if (!paths) {
        return std::unexpected(paths.error());
    }
    // This first look takes no lock, so an installed runtime is returned without waiting.
    if (installed_at(*paths)) {
        return paths->python;
    }
    // A caller that waited here finds the runtime the set-up before it just built.
    const std::lock_guard building(stt::servers::venv_build_lock(paths->dir));
    if (installed_at(*paths)) {
        return paths->python;
    }
    return build(*paths, cancel);
}

std::expected<process::ProgramRun, std::string> run_denoise_setup_step(
    const std::vector<std::string>& argv, std::string_view label, const CancelFlag& cancel) {
    if (is_cancelled(cancel)) {
        return std::unexpected(std::string(kDenoiseCancelled));
    }
    // The raw pointer stays valid because the caller's shared flag outlives this blocking call.
    auto run = process::run_to_end(argv, {}, cancel.get());
    if (!run) {
        return std::unexpected(fmt::format("Failed to run {}: {}", label, run.error()));
    }
    if (run->cancelled) {
        return std::unexpected(std::string(kDenoiseCancelled));
    }
    return run;
}

std::expected<void, std::string> run_deepfilternet_sidecar(const fs::path& input,
                                                           const fs::path& output) {
    // No flag is passed, so a build started from here cannot be cancelled through
    // DenoiseSetupSlot.
    const auto python = ensure_denoise_runtime();
    if (!python) {
        return std::unexpected(python.error());
    }
    const auto script = sidecar_script();
    if (!script) {
        return std::unexpected(script.error());
    }
    const auto run = process::run_to_end({python->string(), script->string(), "--input",
                                          input.string(), "--output", output.string()},
                                         {{"PYTHONUNBUFFERED", "1"}});
    if (!run) {
        return std::unexpected(fmt::format("Failed to run DeepFilterNet sidecar: {}", run.error()));
    }
    if (run->exit_code != 0) {
        return std::unexpected(failure_text("DeepFilterNet enhancement failed", *run));
    }
    // The caller may have made the file beforehand, empty, to choose its mode.
    std::error_code error;
    // Exit code 0 alone is not proof of a result, so the file is checked as well.
    if (!regular_file(output) || fs::file_size(output, error) == 0) {
        return std::unexpected(std::string("DeepFilterNet produced no output file."));
    }
    return {};
}

std::expected<void, std::string> DenoiseSetupSlot::prepare() {
    if (is_denoise_runtime_installed()) {
        return {};
    }
    // A new flag for each set-up keeps an old cancel from stopping a later one.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        // The mutex covers only the claim, not the build, so cancel() and running() do not have to
        // wait for the build to end.
        const std::lock_guard guard(mutex_);
        if (flag_) {
            return std::unexpected(std::string("DeepFilterNet setup is already running."));
        }
        flag_ = flag;
    }
    auto result = ensure_denoise_runtime(flag);
    {
        // The slot is freed after a failed or cancelled set-up too, so a retry can start.
        const std::lock_guard guard(mutex_);
        flag_.reset();
    }
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return {};
}

void DenoiseSetupSlot::cancel() {
    const std::lock_guard guard(mutex_);
    if (flag_) {
        // Only asks the set-up to stop and returns at once; running() stays true until prepare()
        // has let go of the slot.
        flag_->store(true);
    }
}

bool DenoiseSetupSlot::running() const {
    const std::lock_guard guard(mutex_);
    return flag_ != nullptr;
}

}  // namespace wim_dax::speech_analysis
