/*
 * Turns the repositories of the synthesis collection into catalogue rows under one provider, names
 * their store folders, and passes installs on to the installer TtsManager holds.
 * hf_tts_collection_entries works on a catalogue that others have filled: it drops repositories
 * already covered, adds the provider once, then appends a row for each one left. A row looks at
 * the disk while it is built, through tts_hf_model_dir, so its downloaded state is that of the
 * moment of the call.
 */
#include "models/speech_services.h"

#include <algorithm>
#include <set>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/hf_collection.h"
#include "platform/text/trim.h"
#include "platform/text/unicode_case.h"
#include "settings/settings_types.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// Id of both the provider and its runtime; hf_tts_collection_entries tells this provider's rows
// from all others by it.
constexpr std::string_view kSidecarProvider = "local_sidecar_api";

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    return std::ranges::any_of(
        needles, [&](std::string_view needle) { return text.find(needle) != std::string::npos; });
}

// The search goes on from the place of the cut, so a piece that forms across the cut is left in:
// "-GG-GGUFUF" becomes "-GGUF". `piece` must not be empty, since an empty one is found at every
// step and the loop would not end.
void remove_all(std::string& text, std::string_view piece) {
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
        text.erase(at, piece.size());
    }
}

RuntimeRequirement sidecar_runtime() {
    return {.id = std::string(kSidecarProvider),
            .label = "Local speech API runtime",
            .engine_family = "sidecar",
            .auto_routed = true};
}

ProviderDescriptor collection_provider() {
    return {
        .id = std::string(kSidecarProvider),
        .domain = ModelDomain::Tts,
        .source_kind = CatalogSourceKind::Runtime,
        .label = "Hugging Face TTS Verified",
        .description =
            "Auto-synced from your verified Hugging Face TTS collection. Tap Download "
            "on a card to pull the repo into Wim Dax's local TTS store.",
        .source_label = "Hugging Face collection",
        .source_url =
            fmt::format("{}/collections/{}", kHuggingFaceWebUrl, hf_tts_collection_slug()),
        .runtime = sidecar_runtime(),
        .available = true,
        .local_only = true,
        .license_label = std::nullopt,
        .capabilities = {.downloadable = true,
                         .loadable = true,
                         .local_only = true,
                         .supports_streaming = true,
                         .supports_voice_cloning = true,
                         .supports_instruction_prompt = true},
    };
}

// One place with an entry is enough, even if that entry is a partial file. The overloads with an
// error code keep an unreadable folder from throwing: the iterator then equals the end one and the
// place counts as empty.
bool folder_holds_anything(const fs::path& folder) {
    for (const auto& place : core::resolve_model_store_path(folder)) {
        std::error_code error;
        if (fs::is_directory(place, error) &&
            fs::directory_iterator(place, error) != fs::directory_iterator()) {
            return true;
        }
    }
    return false;
}

CatalogModelDescriptor collection_row(const std::string& repo) {
    // Voice cloning and prompt support are read off the lowered id by substring, owner part
    // included: "owner/XTTS-v2" becomes "owner/xtts-v2", which holds "xtts", so cloning is on and
    // prompts are off.
    const std::string lowered = text::to_lower_ascii(repo);
    const auto folder = tts_hf_model_dir(repo);
    const bool downloaded = folder && folder_holds_anything(*folder);
    return {
        .id = repo,
        .provider_id = std::string(kSidecarProvider),
        .domain = ModelDomain::Tts,
        .source_kind = CatalogSourceKind::Runtime,
        .label = gguf_repo_label(repo),
        .description = fmt::format("Verified TTS model from Hugging Face collection ({}).", repo),
        .installed = downloaded,
        .source_label = "Hugging Face collection",
        .source_url = fmt::format("{}/{}", kHuggingFaceWebUrl, repo),
        .runtime = sidecar_runtime(),
        .readiness_status = downloaded ? "downloaded" : "missing",
        .readiness_issues = {downloaded
                                 ? fmt::format("{} is downloaded, but Wim Dax does not have a "
                                               "runnable local TTS adapter for this generic "
                                               "Hugging Face repo.",
                                               repo)
                                 : fmt::format("{} is blocked until a runnable local TTS adapter "
                                               "is implemented.",
                                               repo)},
        .capabilities = {.local_only = true,
                         .supports_streaming = true,
                         .supports_voice_cloning =
                             contains_any(lowered, {"f5", "oute", "xtts", "voice"}),
                         .supports_instruction_prompt = contains_any(lowered, {"parler", "qwen"})},
    };
}

}  // namespace

std::expected<void, std::string> TtsManager::install_tts_pack(std::string_view id,
                                                              const CancelFlag& cancel) {
    // A cancelled download ends before anything is looked up, whatever the id.
    if (auto going_on = download_cancelled_error(cancel); !going_on) {
        return going_on;
    }
    // An empty std::function throws when called, so a manager built without an installer must not
    // reach the call.
    if (installer_) {
        return installer_(id, cancel);
    }
    return std::unexpected(
        fmt::format("The speech pack or model '{}' cannot be installed in this build.", id));
}

std::optional<std::filesystem::path> tts_hf_model_dir(std::string_view repo_id) {
    const auto store = core::hf_tts_store_dir();
    if (!store) {
        return std::nullopt;
    }
    // The id is cleaned to one component, so its slash makes no subfolder: "owner/name" ends in
    // the folder "owner_name".
    return *store / sanitize_path_component(repo_id);
}

DomainCatalog build_speech_runtime_catalog(TtsManager& manager,
                                           const settings::AppSettings& settings) {
    return manager.speech_runtime_catalog(settings);
}

void hf_tts_collection_entries(TtsManager& manager, DomainCatalog& catalog,
                               const std::vector<std::string>& repo_ids) {
    // Lowered ids of the rows of other providers. This provider's rows are left out, or a second
    // call would take its own earlier rows for models known elsewhere; `seen` handles those.
    std::set<std::string, std::less<>> known;
    for (const auto& model : catalog.models) {
        if (model.provider_id != kSidecarProvider) {
            known.insert(text::to_lower_ascii(model.id));
        }
    }
    std::vector<std::string> kept;
    for (const auto& repo : repo_ids) {
        // Another provider may list the repository under its full id, its label or its folder
        // name, so all three are looked up in lower case. For "owner/My_Voice-GGUF" they are
        // "owner/my_voice-gguf", "my voice" and "owner_my_voice-gguf".
        const bool dropped = text::to_lower_ascii(text::trim(repo)) == "rhasspy/piper-voices" ||
                             manager.sidecar_model_id_for_repo(repo).has_value() ||
                             known.contains(text::to_lower_ascii(repo)) ||
                             known.contains(text::to_lower_ascii(gguf_repo_label(repo))) ||
                             known.contains(text::to_lower_ascii(sanitize_path_component(repo)));
        if (!dropped) {
            kept.push_back(repo);
        }
    }
    // Leaving here keeps a newly added provider without rows out of the catalogue.
    if (kept.empty()) {
        return;
    }
    if (std::ranges::none_of(catalog.providers, [](const auto& provider) {
            return provider.id == kSidecarProvider;
        })) {
        catalog.providers.push_back(collection_provider());
    }
    // Matched on the exact id, starting from the rows this provider already has; insert reports
    // false for a repeat, so a repository listed twice, or passed in two calls, gives one row.
    std::set<std::string, std::less<>> seen;
    for (const auto& model : catalog.models) {
        if (model.provider_id == kSidecarProvider) {
            seen.insert(model.id);
        }
    }
    for (const auto& repo : kept) {
        if (seen.insert(repo).second) {
            catalog.models.push_back(collection_row(repo));
        }
    }
}

std::string gguf_repo_label(std::string_view repo_id) {
    std::string_view name = repo_id;
    // The segment after the first slash is taken and cut at the next one: "a/b/c" gives "b", and
    // an id without a slash is used whole.
    if (const auto slash = repo_id.find('/'); slash != std::string_view::npos) {
        name = repo_id.substr(slash + 1);
        name = name.substr(0, name.find('/'));
    }
    std::string label(name);
    remove_all(label, "-GGUF");
    remove_all(label, "-gguf");
    std::ranges::replace(label, '_', ' ');
    return label;
}

std::string sanitize_path_component(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Explicit ASCII ranges do not depend on the locale, as std::isalnum would. With "é!" as
        // the bytes C3 A9 21, the first becomes "_", the inner loop passes over A9, and "!" gives
        // a second "_".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        clean += kept ? c : '_';
        // A character of several bytes becomes one "_": its continuation bytes are skipped.
        while (!kept && (static_cast<unsigned char>(c) & 0xC0) == 0xC0 && i + 1 < text.size() &&
               (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return clean;
}

}  // namespace wim_dax::models
