#include "llm/refine_models/ollama_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fmt/core.h>

#include "llm/ollama/ollama_binary.h"
#include "llm/ollama/ollama_control.h"
#include "llm/refine_models/child_output.h"
#include "llm/refine_models/hf_gguf_download.h"
#include "llm/refine_models/refine_app.h"
#include "llm/refine_models/refine_names.h"
#include "models/program_output.h"
#include "platform/kv_store/file_write.h"
#include "platform/log/log.h"
#include "platform/process/child_process.h"
#include "platform/text/trim.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCreateLabel = "ollama create";
constexpr std::string_view kUnsafeName =
    "The selected Hugging Face file is not a safe GGUF filename.";

std::expected<void, std::string> cancelled_check(const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    return {};
}

// The folders from the application's cache folder down to `folder`, each private to the user.
std::expected<void, std::string> make_private_dirs(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        return std::unexpected(error.message());
    }
    fs::path part = refine_import_root().parent_path();
    ::chmod(part.c_str(), 0700);
    for (const auto& component : folder.lexically_relative(part)) {
        part /= component;
        ::chmod(part.c_str(), 0700);
    }
    return {};
}

std::expected<std::string, std::string> chosen_file_name(std::string_view repo_id,
                                                         const std::optional<std::string>& given) {
    if (given && !text::trim_ascii(*given).empty()) {
        return *given;
    }
    return resolve_hf_gguf_file(repo_id);
}

std::expected<void, std::string> copy_staged_file(const fs::path& gguf_path,
                                                  std::string_view file_name) {
    std::error_code error;
    if (fs::exists(gguf_path, error)) {
        return {};
    }
    const auto staged = staged_refine_gguf_path(fs::path(file_name).filename().string());
    if (!staged) {
        return {};
    }
    if (auto made = make_private_dirs(gguf_path.parent_path()); !made) {
        return std::unexpected(fmt::format("Failed to create import dir: {}", made.error()));
    }
    fs::copy_file(*staged, gguf_path, fs::copy_options::overwrite_existing, error);
    if (error) {
        return std::unexpected(
            fmt::format("Failed to copy staged GGUF '{}': {}", staged->string(), error.message()));
    }
    log::info(kRefineLogTarget, "import_hf_gguf_to_ollama: copied staged GGUF from {} → {}",
              staged->string(), gguf_path.string());
    return {};
}

std::expected<void, std::string> write_modelfile(const fs::path& modelfile,
                                                 const fs::path& gguf_path) {
    const std::string content = fmt::format("FROM {}\n", models::lossy_utf8(gguf_path.string()));
    if (auto written = kv_store::write_file_atomically(modelfile, content); !written) {
        return std::unexpected(fmt::format("Failed to write Modelfile: {}", written.error()));
    }
    return {};
}

struct CreateOutcome {
    process::ExitStatus status;
    std::string standard_output;
    std::string standard_error;
};

std::expected<CreateOutcome, std::string> run_ollama_create(const std::string& program,
                                                            std::string_view model_id,
                                                            const fs::path& modelfile,
                                                            const models::CancelFlag& cancel,
                                                            std::chrono::milliseconds poll) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        return std::unexpected(
            fmt::format("Failed to run {}: {}", kCreateLabel, std::strerror(errno)));
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return std::unexpected(
            fmt::format("Failed to run {}: {}", kCreateLabel, std::strerror(errno)));
    }
    auto child = process::ChildProcess::spawn(
        {.program = program,
         .arguments = {"create", std::string(model_id), "-f", modelfile.string()},
         .stdout_fd = out_pipe[1],
         .stderr_fd = err_pipe[1]});
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (!child) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        return std::unexpected(fmt::format("Failed to run {}: {}", kCreateLabel, child.error()));
    }
    ChildOutputReader out(std::string(kCreateLabel), "stdout", out_pipe[0]);
    ChildOutputReader err(std::string(kCreateLabel), "stderr", err_pipe[0]);
    while (true) {
        if (models::is_cancelled(cancel)) {
            child->kill_and_reap();
            [[maybe_unused]] auto dropped_out = out.join();
            [[maybe_unused]] auto dropped_err = err.join();
            return std::unexpected(std::string(models::kDownloadCancelled));
        }
        auto exited = child->try_wait();
        if (!exited) {
            return std::unexpected(
                fmt::format("Failed to monitor {}: {}", kCreateLabel, exited.error()));
        }
        if (*exited) {
            auto standard_output = out.join();
            if (!standard_output) {
                return std::unexpected(standard_output.error());
            }
            auto standard_error = err.join();
            if (!standard_error) {
                return std::unexpected(standard_error.error());
            }
            return CreateOutcome{**exited, std::move(*standard_output), std::move(*standard_error)};
        }
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace

bool is_safe_import_file_name(std::string_view file_name) {
    const fs::path path(file_name);
    if (path.is_absolute() || file_name.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    for (const auto& part : path) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

std::expected<void, std::string> import_hf_gguf_to_ollama(
    std::string_view model_id, std::string_view repo_id,
    const std::optional<std::string>& file_name, platform::EventSink& events,
    const models::CancelFlag& cancel, std::chrono::milliseconds poll_interval) {
    log::info(kRefineLogTarget, "import_hf_gguf_to_ollama: model_id={}, repo_id={}, file_name={}",
              model_id, repo_id, file_name ? fmt::format("Some(\"{}\")", *file_name) : "None");
    if (auto checked = cancelled_check(cancel); !checked) {
        return checked;
    }
    const auto status = ollama::list_ollama_models();
    if (!status.installed || !status.running) {
        return std::unexpected(
            std::string("Install and start Ollama before importing Hugging Face models."));
    }
    const auto chosen = chosen_file_name(repo_id, file_name);
    if (!chosen) {
        return std::unexpected(chosen.error());
    }
    if (!is_safe_import_file_name(*chosen)) {
        return std::unexpected(std::string(kUnsafeName));
    }
    if (auto refused = import_folder_refusal(model_id)) {
        return std::unexpected(*refused);
    }
    const fs::path folder = refine_import_dir(model_id);
    const fs::path gguf_path = folder / *chosen;
    if (auto copied = copy_staged_file(gguf_path, *chosen); !copied) {
        return copied;
    }
    // The download creates missing folders itself; make the import folders private first.
    if (auto made = make_private_dirs(gguf_path.parent_path()); !made) {
        return std::unexpected(fmt::format("Failed to create import dir: {}", made.error()));
    }
    if (auto downloaded =
            ensure_hf_gguf_downloaded(model_id, repo_id, *chosen, gguf_path, events, cancel);
        !downloaded) {
        return downloaded;
    }
    if (auto checked = cancelled_check(cancel); !checked) {
        return checked;
    }
    log::info(kRefineLogTarget,
              "import_hf_gguf_to_ollama: download complete, running ollama create");
    const fs::path modelfile = folder / "Modelfile";
    if (auto written = write_modelfile(modelfile, gguf_path); !written) {
        return written;
    }
    const auto program = ollama::find_ollama_binary();
    if (!program) {
        return std::unexpected(
            std::string("Ollama is not installed. Install it before importing models."));
    }
    if (auto checked = cancelled_check(cancel); !checked) {
        return checked;
    }
    auto outcome = run_ollama_create(*program, model_id, modelfile, cancel, poll_interval);
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    const int wait_status = outcome->status.wait_status;
    if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) {
        emit_event(events, "refine-download-progress",
                   {{"model_id", model_id}, {"stage", "complete"}});
        return {};
    }
    const std::string standard_error(text::trim_ascii(models::lossy_utf8(outcome->standard_error)));
    const std::string detail =
        !standard_error.empty()
            ? standard_error
            : std::string(text::trim_ascii(models::lossy_utf8(outcome->standard_output)));
    emit_event(events, "refine-download-progress", {{"model_id", model_id}, {"stage", "failed"}});
    return std::unexpected(fmt::format("Ollama import failed: {}", detail));
}

}  // namespace wim_dax::llm::refine_models
