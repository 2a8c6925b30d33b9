/*
 * Carries out an install from request to selected model. The body function admits two providers,
 * registers the model id to obtain a cancel flag, runs the install and unregisters it again. The
 * Ollama path pulls or imports the model; the local path sets up the runtime first, then fetches
 * and registers a GGUF file. Both finish by selecting the model, and both look at the cancel flag
 * between steps, so a cancelled install does not change the selection once the flag has been seen.
 */
#include "llm/refine_models/refine_install.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <fmt/core.h>

#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/ollama/ollama_pull.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/hf_gguf_download.h"
#include "llm/refine_models/llama_runtime_install.h"
#include "llm/refine_models/ollama_import.h"
#include "llm/refine_models/refine_names.h"
#include "llm/refine_models/refine_selection.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::llm::refine_models {
namespace {

namespace fs = std::filesystem;

using Outcome = std::expected<void, std::string>;

// The error must be exactly kDownloadCancelled: install_refine_model_body compares against that
// text to tell a cancellation from a failure, so wrapping or rewording it would lose the cancelled
// event.
Outcome cancelled_check(const models::CancelFlag& cancel) {
    if (models::is_cancelled(cancel)) {
        return std::unexpected(std::string(models::kDownloadCancelled));
    }
    return {};
}

// The last path component, when it names a GGUF file.
std::expected<std::string, std::string> safe_gguf_name(std::string_view file_name) {
    // "sub/Model.GGUF" gives "Model.GGUF": folders are dropped, and lower case is used only for
    // the suffix test, so the returned name keeps its spelling. "readme.md" is refused.
    const auto slash = file_name.find_last_of('/');
    const std::string name(slash == std::string_view::npos ? file_name
                                                           : file_name.substr(slash + 1));
    const std::string lowered = text::to_lower_ascii(name);
    if (name.size() <= 4 || !text::is_valid_utf8(name) || !lowered.ends_with(".gguf") ||
        name == "." || name == "..") {
        return std::unexpected(
            std::string("The selected Hugging Face file is not a safe GGUF filename."));
    }
    return name;
}

// The model id of the downloaded (or already present) file.
std::expected<std::string, std::string> model_step(RefineApp& app,
                                                   const RefineInstallRequest& request,
                                                   const models::CancelFlag& cancel) {
    // Precondition: source_repo_id is set, since it is dereferenced below without a test.
    // local_install calls this only in that case.
    if (auto checked = cancelled_check(cancel); !checked) {
        return std::unexpected(checked.error());
    }
    // A model that already resolves locally keeps its id, and nothing is looked up, copied or
    // downloaded.
    if (local_llm::resolve_local_gguf_model(request.model_id)) {
        return request.model_id;
    }
    const auto& repo = *request.source_repo_id;
    // A file name of blanks counts as none, and the repository is then asked for one. A name with
    // other characters is passed on untrimmed.
    auto listed = request.source_file_name && !text::trim_ascii(*request.source_file_name).empty()
                      ? std::expected<std::string, std::string>(*request.source_file_name)
                      : resolve_hf_gguf_file(repo);
    if (!listed) {
        return std::unexpected(listed.error());
    }
    const auto name = safe_gguf_name(*listed);
    if (!name) {
        return std::unexpected(name.error());
    }
    const auto models_dir = local_llm::active_llm_models_dir();
    if (!models_dir) {
        return std::unexpected(models_dir.error());
    }
    // Each model gets a folder named from its id, so equal file names from different models do not
    // meet unless their slugs are equal.
    const fs::path folder = *models_dir / refine_slug(request.model_id);
    const fs::path target = folder / *name;
    std::error_code error;
    // This overload returns false on an error too, so a path that cannot be examined is treated as
    // missing. A staged copy, if there is one, is then put in place before the download step.
    if (!fs::exists(target, error)) {
        if (const auto staged = staged_refine_gguf_path(*name)) {
            fs::create_directories(folder, error);
            if (error) {
                return std::unexpected(
                    fmt::format("Failed to create the local LLM folder: {}", error.message()));
            }
            fs::copy_file(*staged, target, fs::copy_options::overwrite_existing, error);
            if (error) {
                return std::unexpected(fmt::format("Failed to copy the existing GGUF from '{}': {}",
                                                   staged->string(), error.message()));
            }
        }
    }
    // Called even when the target already exists or has just been copied, so this call decides
    // whether anything still has to be fetched.
    if (auto downloaded =
            ensure_hf_gguf_downloaded(request.model_id, repo, *name, target, app.events, cancel);
        !downloaded) {
        return std::unexpected(downloaded.error());
    }
    // Catches a cancellation that arrived during the download, before the file is registered.
    if (auto checked = cancelled_check(cancel); !checked) {
        return std::unexpected(checked.error());
    }
    return register_downloaded_gguf(target);
}

// Without a source repository the model must already be on disk. That is checked before the
// runtime install, so an unknown id fails early.
Outcome local_install(RefineApp& app, const RefineInstallRequest& request,
                      const models::CancelFlag& cancel) {
    std::string model_id = request.model_id;
    if (!request.source_repo_id) {
        if (auto resolved = local_llm::resolve_local_gguf_model(model_id); !resolved) {
            return std::unexpected(resolved.error());
        }
    }
    // A model is of no use without the program that serves it: the runtime comes first, so
    // nothing of the model is fetched when the runtime cannot be had.
    if (auto runtime = install_llama_runtime(app, request.model_id, cancel); !runtime) {
        return runtime;
    }
    if (request.source_repo_id) {
        auto downloaded = model_step(app, request, cancel);
        if (!downloaded) {
            return std::unexpected(downloaded.error());
        }
        // Registration may give the file an id other than the requested one, and the selection
        // below must use the id that was registered.
        model_id = std::move(*downloaded);
    }
    if (auto checked = cancelled_check(cancel); !checked) {
        return checked;
    }
    return select_refine_model(app, request.provider_id, model_id);
}

Outcome ollama_install(RefineApp& app, const RefineInstallRequest& request,
                       const models::CancelFlag& cancel) {
    // A source repository means importing its GGUF into Ollama; without one, the model id is
    // pulled by name. Either way the selection uses the requested id.
    const auto installed =
        request.source_repo_id
            ? import_hf_gguf_to_ollama(request.model_id, *request.source_repo_id,
                                       request.source_file_name, app.events, cancel)
            : ollama::pull_ollama_model_with_progress(app.events, request.model_id, cancel,
                                                      app.ollama_limits);
    if (!installed) {
        return installed;
    }
    if (auto checked = cancelled_check(cancel); !checked) {
        return checked;
    }
    return select_refine_model(app, request.provider_id, request.model_id);
}

}  // namespace

// Any provider other than "ollama" takes the local path. The provider check and the registration
// are in install_refine_model_body, so a direct caller gets neither and must supply its own flag.
Outcome run_refine_model_install(RefineApp& app, const RefineInstallRequest& request,
                                 const models::CancelFlag& cancel) {
    return request.provider_id == "ollama" ? ollama_install(app, request, cancel)
                                           : local_install(app, request, cancel);
}

Outcome install_refine_model_body(RefineApp& app, const RefineInstallRequest& request) {
    if (request.provider_id != "ollama" && request.provider_id != "wim_dax_local") {
        return std::unexpected(fmt::format(
            "Downloading is only supported for Wim Dax Local and Ollama refine models, not '{}'.",
            request.provider_id));
    }
    // An empty result means the id is already registered. The key is the model id alone, so the
    // same id cannot be installed for both providers at once.
    const auto cancel = active_refine_installs().insert(request.model_id);
    if (!cancel) {
        return std::unexpected(fmt::format(
            "'{}' is already being downloaded. Please wait for it to finish.", request.model_id));
    }
    Outcome result;
    try {
        result = run_refine_model_install(app, request, *cancel);
    } catch (...) {
        // The entry must go on this path as well, or the id would stay listed and each later
        // attempt would be refused as already downloading.
        active_refine_installs().remove(request.model_id);
        throw;
    }
    active_refine_installs().remove(request.model_id);
    // The entry is removed before the event goes out, so a page that reacts by listing the
    // installs no longer finds this one. The cancelled error is still returned to the caller;
    // other failures send no event from here.
    if (!result && result.error() == models::kDownloadCancelled) {
        emit_event(app.events, "refine-download-progress",
                   {{"model_id", request.model_id}, {"stage", "cancelled"}});
    }
    return result;
}

}  // namespace wim_dax::llm::refine_models
