/*
 * Changes which refine model the settings point at, either by selecting one or by deleting one.
 * Selecting first checks that the provider can use the model, with a different check per provider,
 * and only then writes the settings. Deleting removes the model from Ollama, then its import
 * folder, then moves settings that named it to another installed model. In both, a failed step
 * returns its message as the error before the settings are touched. Settings are read as a copy
 * and changed through update_settings, because the slow work happens between the two.
 */
#include "llm/refine_models/refine_selection.h"

#include <algorithm>
#include <filesystem>

#include <fmt/core.h>

#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/local_llm_server.h"
#include "llm/ollama/ollama_control.h"
#include "llm/provider_models.h"
#include "llm/refine_models/active_installs.h"
#include "llm/refine_models/refine_names.h"
#include "settings/field/local_privacy_mode.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_provider_id.h"
#include "settings/field/post_process_providers.h"
#include "settings/field/selected_llm_model_id.h"
#include "settings/field/selected_llm_provider_id.h"
#include "settings/settings_copy.h"
#include "settings/settings_normalization.h"
#include "settings/settings_writer.h"

namespace wim_dax::llm::refine_models {
namespace {

std::expected<void, std::string> check_ollama_model(std::string_view model_id) {
    const auto status = ollama::list_ollama_models();
    // Tested before the list, so that a stopped Ollama is not reported as a missing model.
    if (!status.running) {
        return std::unexpected(
            std::string("Start Ollama before selecting an Ollama refine model."));
    }
    // Uses the shared name rule, so "llama3" is accepted when Ollama lists "llama3:latest".
    if (!ollama_name_list_contains(status.models, model_id)) {
        return std::unexpected(
            fmt::format("Ollama model '{}' is not available locally yet.", model_id));
    }
    return {};
}

std::expected<void, std::string> check_lm_studio_model(
    const settings::PostProcessProvider& provider, std::string_view model_id) {
    const auto models = fetch_provider_models("", provider);
    if (!models) {
        return std::unexpected(fmt::format("LM Studio is not reachable: {}", models.error()));
    }
    // The id must equal a listed one exactly; the ":latest" rule belongs to Ollama alone.
    if (std::ranges::find(*models, model_id) == models->end()) {
        return std::unexpected(fmt::format(
            "LM Studio does not currently expose '{}'. Load it in LM Studio first.", model_id));
    }
    return {};
}

// Stops at the first failure, so a missing runtime is reported before an unresolved model, and
// run_local_llm_chat is reached only when both earlier steps succeed. Selecting a local model
// therefore includes a run of it, not just a lookup.
std::expected<void, std::string> check_local_model(RefineApp& app, std::string_view model_id) {
    if (!local_llm::local_llm_runtime_dir()) {
        return std::unexpected(
            std::string("Set up the Wim Dax Local runtime before selecting this GGUF model."));
    }
    if (auto resolved = local_llm::resolve_local_gguf_model(model_id); !resolved) {
        return std::unexpected(resolved.error());
    }
    if (auto loaded = app.local_llm.run_local_llm_chat(model_id); !loaded) {
        return std::unexpected(loaded.error());
    }
    return {};
}

std::expected<void, std::string> check_usable(RefineApp& app, const settings::AppSettings& settings,
                                              const settings::PostProcessProvider& provider,
                                              std::string_view model_id) {
    if (provider.id == "ollama") {
        return check_ollama_model(model_id);
    }
    if (provider.id == "lmstudio") {
        return check_lm_studio_model(provider, model_id);
    }
    if (provider.id == "wim_dax_local") {
        return check_local_model(app, model_id);
    }
    // For the remaining providers only the key is checked; the model id is not looked up. A
    // "custom" provider passes here without a key, because provider_requires_api_key exempts it.
    if (!provider_has_api_key(settings, provider)) {
        return std::unexpected(fmt::format(
            "Add an API key for {} before selecting this cloud refine model.", provider.label));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> select_refine_model(RefineApp& app, std::string_view provider_id,
                                                     std::string_view model_id) {
    // The provider pointer found below leads into this copy, so the copy has to stay alive until
    // the check is done.
    const auto settings = settings::read_copy(app.settings);
    const auto* provider =
        find_provider_by_id(settings::field::post_process_providers(*settings), provider_id);
    if (provider == nullptr) {
        return std::unexpected(fmt::format(
            "Provider '{}' is not among the refinement providers in the settings.", provider_id));
    }
    // Comes before the usability check, so a refused provider is neither contacted nor asked for
    // its key.
    if (settings::field::local_privacy_mode(*settings) && !settings::is_local_provider(*provider)) {
        return std::unexpected(
            std::string("Local privacy mode is enabled. Select a local post-processing provider."));
    }
    if (auto usable = check_usable(app, *settings, *provider, model_id); !usable) {
        return usable;
    }
    // The check may have taken long: change the settings as they are now.
    app.settings.update_settings([&](settings::AppSettings& now) {
        // The subscript adds an entry when the provider had no model yet. This and the next three
        // writes belong in one update, so that the post-processing selection and the selected LLM
        // pair never disagree for another reader of the settings.
        settings::field::post_process_models(now)[std::string(provider_id)] = std::string(model_id);
        settings::field::post_process_provider_id(now) = std::string(provider_id);
        settings::field::selected_llm_provider_id(now) = std::string(provider_id);
        settings::field::selected_llm_model_id(now) = std::string(model_id);
        // Runs last so that it sees the new selection; privacy mode may have been switched on
        // since the copy above was read.
        settings::enforce_local_privacy_providers(now);
    });
    return {};
}

std::expected<void, std::string> delete_refine_model(RefineApp& app, std::string_view provider_id,
                                                     std::string_view model_id) {
    if (provider_id != "ollama") {
        return std::unexpected(
            std::string("Only Ollama-managed refine models can be removed from here."));
    }
    // A running install still works on this model, so deletion is refused until the install is no
    // longer listed.
    if (active_refine_installs().contains(model_id)) {
        return std::unexpected(fmt::format(
            "'{}' is still downloading or importing. Wait for it to finish.", model_id));
    }
    // Has to come before anything is deleted: with an empty slug, refine_import_dir would return
    // the root that holds the imports of every model, and remove_all would clear it.
    if (auto refused = import_folder_refusal(model_id)) {
        return std::unexpected(*refused);
    }
    // When Ollama refuses, the import folder and the settings stay as they were.
    if (auto deleted = ollama::ollama_delete_model(model_id, app.ollama_limits); !deleted) {
        return deleted;
    }
    const auto folder = refine_import_dir(model_id);
    std::error_code error;
    // A model that was never imported has no folder, which is not an error.
    if (std::filesystem::exists(folder, error)) {
        std::filesystem::remove_all(folder, error);
        if (error) {
            return std::unexpected(
                fmt::format("Failed to remove refine import cache: {}", error.message()));
        }
    }
    // Lists again after the deletion and takes the first name that does not mean the deleted
    // model. Deleting "llama3" with "llama3:latest" and "qwen3:4b" listed gives "qwen3:4b"; with
    // nothing else listed, next is empty and the settings end up with no model.
    const auto names = ollama::list_ollama_models().models;
    const auto replacement = std::ranges::find_if(
        names, [&](const std::string& name) { return !ollama_names_match(name, model_id); });
    const std::string next = replacement == names.end() ? std::string() : *replacement;

    const std::string provider(provider_id);
    app.settings.update_settings([&](settings::AppSettings& settings) {
        // Replaces the entry only if it still holds the deleted id, so a model chosen in the
        // meantime is kept.
        if (auto entry = settings::field::post_process_models(settings).find(provider);
            entry != settings::field::post_process_models(settings).end() &&
            entry->second == model_id) {
            entry->second = next;
        }
        // Checked apart from the map entry above, since the two can name different models. The
        // provider ids stay unchanged.
        if (settings::field::selected_llm_provider_id(settings) == provider_id &&
            settings::field::selected_llm_model_id(settings) == model_id) {
            settings::field::selected_llm_model_id(settings) = next;
        }
        settings::enforce_local_privacy_providers(settings);
    });
    // Read again after the update, so that listeners get the settings including whatever the
    // privacy step changed. If they cannot be turned into JSON, the event is skipped and the
    // deletion still counts as done.
    const auto saved = settings::read_copy(app.settings);
    if (auto payload = settings::settings_to_json_value(*saved); payload) {
        emit_event(app.events, "settings-changed", *payload);
    }
    return {};
}

}  // namespace wim_dax::llm::refine_models
