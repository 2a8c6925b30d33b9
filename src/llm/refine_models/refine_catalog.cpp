#include "llm/refine_models/refine_catalog.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include <fmt/core.h>

#include "bindings/json/json_writer.h"
#include "core/storage/model_storage_roots.h"
#include "llm/local_llm/builtin_refine_models.h"
#include "llm/local_llm/gguf_discovery.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/local_llm_server.h"
#include "llm/ollama/ollama_control.h"
#include "llm/ollama/ollama_registry.h"
#include "llm/provider_models.h"
#include "llm/refine_models/hf_discovery.h"
#include "llm/refine_models/refine_model_record_fields.h"
#include "llm/refine_models/refine_names.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/field/post_process_models.h"
#include "settings/field/post_process_providers.h"
#include "settings/settings_copy.h"
#include "settings/settings_defaults.h"
#include "settings/settings_normalization.h"

namespace wim_dax::llm::refine_models {
namespace {

using Kind = RefineModelSourceKind;

constexpr std::string_view kLocalProvider = "wim_dax_local";
constexpr std::string_view kLocalRuntimeLabel = "Wim Dax Local · llama.cpp";
constexpr std::string_view kOllamaSite = "https://ollama.com";

std::string plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

std::string ollama_page(std::string_view name) {
    std::string base(text::trim_ascii(name));
    base = base.substr(0, base.find(':'));
    return base.find('/') == std::string::npos ? fmt::format("{}/library/{}", kOllamaSite, base)
                                               : fmt::format("{}/{}", kOllamaSite, base);
}

// What every source needs to know about the machine.
struct Sources {
    settings::SettingsCopy settings;
    ollama::OllamaStatus ollama;
    std::vector<local_llm::LocalGgufModel> files;
    bool runtime_installed = false;
    bool server_running = false;
    std::optional<std::string> volume_name;
};

bool selected(const Sources& sources, std::string_view provider, std::string_view model) {
    return is_selected_refine_model(*sources.settings, provider, model);
}

struct HfRows {
    std::vector<RefineModelDescriptor> rows;
    std::string summary;
};

void bind_to_local_runtime(RefineModelDescriptor& row, const Sources& sources) {
    const auto match =
        std::ranges::find(sources.files, row.runtime_model_id, &local_llm::LocalGgufModel::id);
    const bool found = match != sources.files.end();
    row.installed = found;
    row.active = selected(sources, kLocalProvider, row.runtime_model_id);
    row.runnable = found && sources.runtime_installed;
    row.downloadable = !found || !sources.runtime_installed;
    if (row.runnable) {
        row.note =
            fmt::format("Runs directly from {} storage without an Ollama or LM Studio import.",
                        match->external ? "external" : "local");
    } else if (found) {
        row.note = "Model found. Set up the small Wim Dax Local runtime once to use it.";
    } else {
        row.note = "Downloads into Wim Dax's managed LLM folder and runs without Ollama.";
    }
}

RefineModelDescriptor hf_row(std::string id, std::string title, std::string description,
                             std::string repo_id, std::string runtime_model_id) {
    return {.id = std::move(id),
            .title = std::move(title),
            .description = std::move(description),
            .source_kind = Kind::HuggingFace,
            .source_label = "Hugging Face",
            .runtime_provider_id = std::string(kLocalProvider),
            .runtime_model_id = std::move(runtime_model_id),
            .runtime_label = std::string(kLocalRuntimeLabel),
            .source_repo_id = repo_id,
            .source_url = hf_repo_page(repo_id)};
}

RefineModelDescriptor discovered_row(const std::string& repo_id, bool auto_discovered) {
    const std::string last = repo_id.substr(repo_id.find_last_of('/') + 1);
    std::string title;
    for (std::size_t pos = 0; pos < last.size();) {
        const std::string_view rest = std::string_view(last).substr(pos);
        if (rest.starts_with("-GGUF") || rest.starts_with("-gguf")) {
            pos += 5;
            continue;
        }
        title += last[pos] == '_' ? ' ' : last[pos];
        ++pos;
    }
    std::string runtime_id = refine_slug(last);
    if (!runtime_id.ends_with("q4_k_m")) {
        runtime_id += "-q4_k_m";
    }
    const std::string description =
        auto_discovered
            ? "Auto-discovered top-downloaded small GGUF instruct model. GGUF file is resolved "
              "automatically during import."
            : "Auto-listed from your verified Hugging Face collection. GGUF file is resolved "
              "automatically during import.";
    return hf_row("hf:auto:" + runtime_id, title, description, repo_id, runtime_id);
}

HfRows hugging_face_rows(const Sources& sources) {
    HfRows result;
    for (const auto& row : local_llm::BUILTIN_REFINE_MODELS) {
        auto built =
            hf_row(std::string(row.id), std::string(row.label), std::string(row.description),
                   std::string(row.repo_id), std::string(row.local_name));
        built.source_file_name = std::string(row.file_name);
        result.rows.push_back(std::move(built));
    }
    const http::Client client({.total_timeout = std::chrono::seconds(8)});
    const auto discovery = discover_hf_refine_models(client);
    if (!discovery) {
        log::warn(kRefineLogTarget,
                  "Hugging Face dynamic model discovery failed, using fallback list: {}",
                  discovery.error());
        result.summary = "Using bundled verified Hugging Face imports (offline-safe fallback).";
    } else {
        for (const auto& repo_id : discovery->repo_ids) {
            auto row = discovered_row(repo_id, discovery->auto_discovered);
            const bool listed = std::ranges::any_of(result.rows, [&](const auto& earlier) {
                return earlier.source_repo_id == row.source_repo_id ||
                       earlier.runtime_model_id == row.runtime_model_id;
            });
            if (!listed) {
                result.rows.push_back(std::move(row));
            }
        }
        result.summary =
            discovery->auto_discovered
                ? "Auto-discovered small Hugging Face GGUF instruct models ranked by downloads "
                  "with safety filters."
                : "Auto-updating verified Hugging Face collection. Add or remove collection items "
                  "to update this catalog without an app release.";
    }
    for (auto& row : result.rows) {
        bind_to_local_runtime(row, sources);
    }
    return result;
}

RefineProviderStatus local_runtime_status(const Sources& sources) {
    const std::size_t count = sources.files.size();
    std::string detail;
    if (count == 0) {
        detail = "No GGUF models were found in Wim Dax's local or connected external LLM folders.";
    } else if (sources.runtime_installed) {
        detail = fmt::format("Ready to run {} GGUF model{} directly{}.", count, plural(count),
                             sources.volume_name ? " from " + *sources.volume_name : "");
    } else {
        detail = fmt::format(
            "Found {} GGUF model{}. Select one to install the small local runtime on {}.", count,
            plural(count),
            sources.volume_name ? *sources.volume_name + " external storage" : "this computer");
    }
    return {std::string(kLocalProvider),
            "Wim Dax Local",
            count > 0 && sources.runtime_installed,
            true,
            sources.runtime_installed,
            sources.server_running,
            detail};
}

RefineProviderStatus ollama_status(const ollama::OllamaStatus& status) {
    std::string detail;
    if (status.installed && status.running) {
        detail = fmt::format("Ollama is ready. {} local model{} available now.",
                             status.models.size(), plural(status.models.size()));
    } else if (status.installed) {
        detail =
            "Ollama is installed but not running. Start it to use downloaded models and imports.";
    } else {
        detail = "Install Ollama to download and run local refine models.";
    }
    return {"ollama",       "Ollama", status.installed && status.running, true, status.installed,
            status.running, detail};
}

RefineModelDescriptor ollama_row(const Sources& sources, const std::string& name) {
    return {.id = "ollama:local:" + name,
            .title = name,
            .description = "Already installed in Ollama.",
            .source_kind = Kind::Ollama,
            .source_label = "Ollama",
            .runtime_provider_id = "ollama",
            .runtime_model_id = name,
            .runtime_label = "Ollama runtime",
            .installed = true,
            .active = selected(sources, "ollama", name),
            .runnable = sources.ollama.running,
            .source_url = ollama_page(name),
            .note = sources.ollama.running
                        ? std::nullopt
                        : std::optional<std::string>("Start Ollama to use this local model.")};
}

RefineModelDescriptor registry_row(const Sources& sources, const ollama::OllamaModelInfo& model) {
    const bool installed = ollama_name_list_contains(sources.ollama.models, model.id);
    std::optional<std::string> note;
    if (!sources.ollama.installed) {
        note = "Install Ollama to download this model.";
    } else if (!sources.ollama.running) {
        note = "Start Ollama to download or use this model.";
    }
    return {.id = "ollama:registry:" + model.id,
            .title = model.label,
            .description = model.description,
            .source_kind = Kind::Ollama,
            .source_label = "Ollama registry",
            .runtime_provider_id = "ollama",
            .runtime_model_id = model.id,
            .runtime_label = "Ollama runtime",
            .installed = installed,
            .active = selected(sources, "ollama", model.id),
            .runnable = installed && sources.ollama.running,
            .downloadable = !installed,
            .source_url = ollama_page(model.id),
            .note = note};
}

RefineProviderStatus lm_studio_rows(const Sources& sources,
                                    std::vector<RefineModelDescriptor>& rows) {
    RefineProviderStatus status{"lmstudio",
                                "LM Studio",
                                false,
                                true,
                                true,
                                false,
                                "LM Studio is not among the refinement providers in the settings."};
    const auto* provider =
        find_provider_by_id(settings::field::post_process_providers(*sources.settings), "lmstudio");
    if (provider == nullptr) {
        return status;
    }
    const auto models = fetch_provider_models("", *provider);
    if (!models) {
        status.detail = "Start LM Studio's local server to use its models. " + models.error();
        return status;
    }
    for (const auto& id : *models) {
        rows.push_back({.id = "lmstudio:" + id,
                        .title = id,
                        .description = "Exposed by LM Studio's local OpenAI-compatible server.",
                        .source_kind = Kind::LmStudio,
                        .source_label = "LM Studio",
                        .runtime_provider_id = "lmstudio",
                        .runtime_model_id = id,
                        .runtime_label = "LM Studio runtime",
                        .installed = true,
                        .active = selected(sources, "lmstudio", id),
                        .runnable = true,
                        .source_url = "http://localhost:1234"});
    }
    return {"lmstudio",
            "LM Studio",
            true,
            true,
            true,
            true,
            "Local server reachable. Any loaded LM Studio models can be used immediately."};
}

RefineModelDescriptor file_row(const Sources& sources, const local_llm::LocalGgufModel& file) {
    std::string source_label = "Wim Dax local storage";
    if (file.external) {
        source_label =
            sources.volume_name ? *sources.volume_name + " external drive" : "External drive";
    }
    const auto name = file.relative_path.filename();
    return {.id = "wim-dax-local:" + file.id,
            .title = file.label,
            .description =
                fmt::format("GGUF model stored in Wim Dax's {} model folder ({}).",
                            file.external ? "external" : "local", gguf_size_text(file.size_bytes)),
            .source_kind = Kind::WimDaxLocal,
            .source_label = source_label,
            .runtime_provider_id = std::string(kLocalProvider),
            .runtime_model_id = file.id,
            .runtime_label = std::string(kLocalRuntimeLabel),
            .installed = true,
            .active = selected(sources, kLocalProvider, file.id),
            .runnable = sources.runtime_installed,
            .downloadable = !sources.runtime_installed,
            .source_file_name = name.empty() ? std::nullopt : std::optional(name.string()),
            .note = sources.runtime_installed
                        ? std::nullopt
                        : std::optional<std::string>(
                              "Set up the Wim Dax Local runtime once; the model file stays where "
                              "it is.")};
}

bool apple_available(const RefineApp& app) {
    return app.bridge != nullptr && app.bridge->is_apple_intelligence_available() == 1;
}

void other_provider_statuses(const RefineApp& app, const Sources& sources,
                             std::vector<RefineProviderStatus>& statuses) {
    std::set<std::string> seen;
    for (const auto& status : statuses) {
        seen.insert(status.id);
    }
    for (const auto& provider : settings::field::post_process_providers(*sources.settings)) {
        if (!seen.insert(provider.id).second) {
            continue;
        }
        const bool apple = provider.id == "apple_intelligence";
        const bool local = settings::is_loopback_base_url(provider.base_url);
        const bool available =
            apple ? apple_available(app) : provider_has_api_key(*sources.settings, provider);
        std::string detail;
        if (apple) {
            detail = available ? "Built into macOS on supported Apple Silicon Macs."
                               : "Requires an Apple Silicon Mac with Apple Intelligence enabled.";
        } else if (text::trim_ascii(provider.base_url).empty()) {
            detail = "Managed provider configured inside Wim Dax.";
        } else {
            detail = (local ? "Local endpoint: " : "Provider endpoint: ") + provider.base_url;
        }
        statuses.push_back(
            {provider.id, provider.label, available, apple || local, true, available, detail});
    }
}

void managed_rows(const RefineApp& app, const Sources& sources,
                  std::vector<RefineModelDescriptor>& rows) {
    std::set<std::pair<std::string, std::string>> pairs;
    for (const auto& row : rows) {
        pairs.emplace(row.runtime_provider_id, row.runtime_model_id);
    }
    for (const auto& provider : settings::field::post_process_providers(*sources.settings)) {
        if (provider.id == "ollama" || provider.id == "lmstudio" || provider.id == kLocalProvider) {
            continue;
        }
        const auto stored =
            settings::field::post_process_models(*sources.settings).find(provider.id);
        const std::string model =
            stored != settings::field::post_process_models(*sources.settings).end()
                ? stored->second
                : settings::default_model_for_provider(provider.id);
        const bool apple = provider.id == "apple_intelligence";
        const bool key_missing = provider_requires_api_key(provider) &&
                                 !provider_has_api_key(*sources.settings, provider);
        // The system model is ready only where it runs, so its row is never shown ready, or
        // active, beside the mark that it cannot run.
        const bool ready = apple ? apple_available(app) : !key_missing;
        const bool active = selected(sources, provider.id, model) && ready;
        const bool runnable = ready;
        const bool named = !text::trim_ascii(model).empty();
        if (!named && !active) {
            continue;
        }
        std::optional<std::string> note;
        if (key_missing) {
            note =
                fmt::format("Add an API key for {} before using this cloud model.", provider.label);
        } else if (!runnable) {
            note = "This provider is configured but unavailable on this machine.";
        }
        std::string description;
        if (apple) {
            description = "Built-in Apple Intelligence cleanup and refinement on supported Macs.";
        } else if (named) {
            description = fmt::format("Current configured model for {}.", provider.label);
        } else {
            description = fmt::format(
                "Managed {} provider ready for Wim Dax cleanup once a model is selected.",
                provider.label);
        }
        RefineModelDescriptor row{.id = "provider:" + provider.id,
                                  .title = apple || !named ? provider.label : model,
                                  .description = description,
                                  .source_kind = Kind::ManagedProvider,
                                  .source_label = text::trim_ascii(provider.base_url).empty()
                                                      ? "Managed provider"
                                                      : provider.base_url,
                                  .runtime_provider_id = provider.id,
                                  .runtime_model_id = model,
                                  .runtime_label = provider.label + " runtime",
                                  .installed = ready,
                                  .active = active,
                                  .runnable = runnable,
                                  .requires_api_key = key_missing,
                                  .note = note};
        if (pairs.emplace(row.runtime_provider_id, row.runtime_model_id).second) {
            rows.push_back(std::move(row));
        }
    }
}

void sort_rows(std::vector<RefineModelDescriptor>& rows) {
    std::vector<std::pair<std::string, RefineModelDescriptor>> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) {
        keyed.emplace_back(text::to_lower(row.title), std::move(row));
    }
    std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) {
        const auto key = [](const auto& entry) {
            const auto& row = entry.second;
            return std::tuple(!row.active, !row.installed, !row.runnable,
                              row.source_kind != Kind::HuggingFace, std::string_view(entry.first));
        };
        return key(a) < key(b);
    });
    rows.clear();
    for (auto& entry : keyed) {
        rows.push_back(std::move(entry.second));
    }
}

}  // namespace

nlohmann::ordered_json serialize_refine_model_catalog(const RefineModelCatalog& catalog) {
    return *bindings::write_json_value(catalog);
}

std::string gguf_size_text(std::uint64_t bytes) {
    constexpr double kGiB = 1073741824.0;
    constexpr double kMiB = 1048576.0;
    const auto size = static_cast<double>(bytes);
    return size < kGiB ? fmt::format("{:.1f} MB", size / kMiB)
                       : fmt::format("{:.2f} GB", size / kGiB);
}

std::expected<RefineModelCatalog, std::string> build_refine_model_catalog(RefineApp& app) {
    Sources sources{.settings = settings::read_copy(app.settings),
                    .ollama = ollama::list_ollama_models()};
    auto files = local_llm::discover_local_gguf_models();
    if (!files) {
        return std::unexpected(files.error());
    }
    sources.files = std::move(*files);
    sources.runtime_installed = local_llm::local_llm_runtime_dir().has_value();
    sources.server_running = app.local_llm.running_pid().has_value();
    if (local_llm::external_models_root()) {
        sources.volume_name = core::model_storage_roots().status.volume_name;
    }

    HfRows hf = hugging_face_rows(sources);
    RefineModelCatalog catalog;
    catalog.providers.push_back(local_runtime_status(sources));
    catalog.providers.push_back(ollama_status(sources.ollama));
    catalog.providers.push_back(
        {"huggingface", "Hugging Face", true, false, true, true, hf.summary});

    auto& rows = catalog.models;
    for (const auto& name : sources.ollama.models) {
        rows.push_back(ollama_row(sources, name));
    }
    for (const auto& model : ollama::fetch_recommended_ollama_models()) {
        const bool listed = std::ranges::any_of(rows, [&](const auto& row) {
            return row.runtime_provider_id == "ollama" && row.runtime_model_id == model.id;
        });
        if (!listed) {
            rows.push_back(registry_row(sources, model));
        }
    }
    catalog.providers.push_back(lm_studio_rows(sources, rows));
    for (const auto& file : sources.files) {
        if (std::ranges::none_of(
                hf.rows, [&](const auto& row) { return row.runtime_model_id == file.id; })) {
            rows.push_back(file_row(sources, file));
        }
    }
    std::ranges::move(hf.rows, std::back_inserter(rows));
    other_provider_statuses(app, sources, catalog.providers);
    managed_rows(app, sources, rows);
    sort_rows(rows);
    return catalog;
}

}  // namespace wim_dax::llm::refine_models
