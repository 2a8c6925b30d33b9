/*
 * Enhances one WAV file by running a Python script as a child process, and turns a failure into a
 * single error text. The interpreter and the script are looked up first, each by an environment
 * override and then in a default place, and a failed lookup ends the call before anything is
 * started. The child gets both paths as arguments; its exit code, and then the presence of the
 * output file, decide the result. Nothing is kept between calls.
 */
#include "file_transcription/deepfilternet_sidecar.h"

#include <cstdlib>
#include <optional>

#include <fmt/core.h>

#include "app/storage/storage_paths.h"
#include "platform/process/program_run.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"

namespace wim_dax::file_transcription {

using process::ProgramRun;
using process::run_to_end;
namespace {

namespace fs = std::filesystem;

// An override is used only when it names an existing file.
std::optional<fs::path> file_override(const char* variable) {
    const char* value = std::getenv(variable);
    std::error_code error;
    // The null test must come first, since the other two read the string. An unusable override is
    // not reported: the lookup goes on as if the variable were unset.
    if (value == nullptr || !text::is_valid_utf8(value) || !fs::is_regular_file(value, error)) {
        return std::nullopt;
    }
    return fs::path(value);
}

// Building the runtime belongs to its own setup; here only an interpreter already in place.
std::expected<fs::path, std::string> denoise_interpreter() {
    if (auto chosen = file_override("WIM_DAX_DENOISE_PYTHON")) {
        return *chosen;
    }
    const auto data_dir = app::app_data_dir();
    if (!data_dir) {
        return std::unexpected(
            fmt::format("Failed to resolve denoise runtime directory: {}", data_dir.error()));
    }
    const fs::path python = *data_dir / "models" / "denoise-runtime" / ".venv" / "bin" / "python";
    std::error_code error;
    // In a virtual environment bin/python is commonly a symbolic link. This test follows it, so a
    // dangling link counts as no interpreter, while the path returned stays the one inside .venv,
    // by which Python finds that environment's packages.
    if (fs::is_regular_file(python, error)) {
        return python;
    }
    return std::unexpected(std::string(
        "Could not find a supported Python 3.8-3.11 interpreter to set up the DeepFilterNet "
        "runtime. Install Python 3.11 (e.g. `brew install python@3.11`) and try again."));
}

std::expected<fs::path, std::string> denoise_script() {
    if (auto chosen = file_override("WIM_DAX_DENOISE_SIDECAR")) {
        return *chosen;
    }
    auto script = app::resolve_resource_path("resources/python/denoise_sidecar.py");
    if (!script) {
        return std::unexpected(
            fmt::format("Failed to resolve DeepFilterNet sidecar: {}", script.error()));
    }
    return *script;
}

// Stands in for the child's own message when its error output is blank after trimming, giving for
// example "exit status: 2".
std::string exit_description(const ProgramRun& run) {
    return run.exit_code ? fmt::format("exit status: {}", *run.exit_code)
                         : std::string("exit status: terminated by a signal");
}

}  // namespace

std::expected<void, std::string> run_deepfilternet_sidecar(const fs::path& input,
                                                           const fs::path& output) {
    const auto python = denoise_interpreter();
    if (!python) {
        return std::unexpected(python.error());
    }
    const auto script = denoise_script();
    if (!script) {
        return std::unexpected(script.error());
    }
    const auto run = run_to_end({python->string(), script->string(), "--input", input.string(),
                                 "--output", output.string()},
                                {{"PYTHONUNBUFFERED", "1"}});
    if (!run) {
        return std::unexpected(fmt::format("Failed to run DeepFilterNet sidecar: {}", run.error()));
    }
    // An empty exit_code also differs from 0, so a child ended by a signal takes this path too.
    if (run->exit_code != 0) {
        std::string detail(text::trim_ascii(text::utf8_lossy(run->standard_error)));
        return std::unexpected(fmt::format("DeepFilterNet enhancement failed: {}",
                                           detail.empty() ? exit_description(*run) : detail));
    }
    std::error_code error;
    if (!fs::is_regular_file(output, error)) {
        return std::unexpected(std::string("DeepFilterNet produced no output file."));
    }
    return {};
}

}  // namespace wim_dax::file_transcription
