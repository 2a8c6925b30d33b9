// The download-state refresh of the catalogue and the discovery of user-supplied Whisper files.
#include <climits>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <sstream>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "models/model_manager.h"
#include "platform/log/log.h"
#include "platform/text/utf8.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "model_manager";

// Compares the paths as text, without reading the disk or following links. Under the root "/m",
// "/m/stt/a" becomes "stt/a" and passes, while "/n/a" becomes "../n/a" and fails. The root itself
// becomes "." and counts as under it. An empty result, as from mixing a relative and an absolute
// path, counts as not under.
bool lies_under(const fs::path& path, const std::optional<fs::path>& root) {
    if (!root) {
        return false;
    }
    const auto relative = path.lexically_normal().lexically_relative(root->lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

std::optional<fs::path> external_models_root() {
    const auto roots = core::model_storage_roots();
    if (!roots.status.connected) {
        return std::nullopt;
    }
    return roots.active_root;
}

ModelStorageLocation location_of(bool external) {
    return external ? ModelStorageLocation::External : ModelStorageLocation::Local;
}

// The error is tested after the size is read because a failed file_size returns the largest
// possible value, which would otherwise be shown as the partial size.
std::uint64_t partial_length(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        return 0;
    }
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Reading word by word folds runs of separators, so "my--big_model" becomes "My Big Model". An id
// made of separators alone gives an empty name.
std::string display_name(std::string_view id) {
    std::string spaced(id);
    for (char& c : spaced) {
        if (c == '-' || c == '_') {
            c = ' ';
        }
    }
    std::istringstream words(spaced);
    std::string word, name;
    while (words >> word) {
        if (!name.empty()) {
            name += ' ';
        }
        name += capitalize_first_letter(word);
    }
    return name;
}

// Strips the suffix repeatedly, so "a.bin" and "a.bin.bin" both give the id "a";
// discover_custom_models then keeps whichever it meets first.
std::string id_from_filename(std::string_view filename) {
    while (filename.ends_with(".bin")) {
        filename.remove_suffix(4);
    }
    return std::string(filename);
}

// Created once on first use and kept for the life of the process. It is null when the locale
// cannot be made, so callers test it before use.
locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

// Switches the calling thread to UTF-8 character handling for its lifetime.
class Utf8Scope {
public:
    // uselocale changes the calling thread alone and returns the locale it replaces, which the
    // destructor puts back.
    Utf8Scope() : previous_(uselocale(utf8_locale())) {}
    ~Utf8Scope() { uselocale(previous_); }
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

std::string capitalize_first_letter(std::string_view word) {
    // This test has to come before the scope: uselocale given a null locale changes nothing, and
    // the conversions below would then run in whatever locale the thread had.
    if (word.empty() || utf8_locale() == static_cast<locale_t>(0)) {
        return std::string(word);
    }
    const Utf8Scope scope;
    std::mbstate_t in{};
    wchar_t first = 0;
    const std::size_t length = std::mbrtowc(&first, word.data(), word.size(), &in);
    // For invalid or cut-off input mbrtowc returns (size_t)-1 or -2, both larger than any word, so
    // one comparison catches them; 0 means a leading NUL character.
    if (length == 0 || length > word.size()) {
        return std::string(word);  // not valid UTF-8 at the start
    }
    char upper[MB_LEN_MAX];
    std::mbstate_t out{};
    const std::size_t written =
        std::wcrtomb(upper, static_cast<wchar_t>(std::towupper(first)), &out);
    if (written == static_cast<std::size_t>(-1)) {
        return std::string(word);
    }
    // The capital may take a different number of bytes than the small letter, so the word is
    // rebuilt rather than changed in place. For "élan" the first letter is 2 bytes long, and "lan"
    // is appended from offset 2.
    return std::string(upper, written) + std::string(word.substr(length));
}

// update_download_status reaches this with the catalogue mutex held, so code that needs both locks
// must take the catalogue's first.
bool ModelManager::is_extracting(std::string_view model_id) {
    std::lock_guard lock(extracting_->mutex);
    return extracting_->ids.contains(model_id);
}

// Rewrites the download fields of one row from the disk, by one of three routes chosen by engine
// type. The row belongs to the shared catalogue, so the caller holds its mutex; `active` holds the
// ids being downloaded.
void ModelManager::refresh_entry(ModelInfo& model,
                                 const std::set<std::string, std::less<>>& active) {
    const bool downloading = active.contains(model.id);
    const auto model_path = models_dir_ / model.filename;
    // Such a row has nothing to fetch and no file to look for, so whether the system speech is
    // available stands in for being downloaded.
    if (is_system_engine(model.engine_type) && !model.url && model.size_mb == 0) {
        model.is_downloaded = apple_speech_available();
        model.is_downloading = downloading;
        model.partial_size = 0;
        model.storage_location.reset();
        return;
    }
    if (is_sidecar_engine(model.engine_type) || is_system_engine(model.engine_type)) {
        const auto located = core::resolve_model_path(model_path);
        auto complete = options_.stt_services->is_model_directory_complete(model.id);
        if (located) {
            // A model found at its own path wins over the folder reported by the speech services,
            // which is consulted next.
            model.is_downloaded = true;
            model.storage_location = location_of(located->second);
        } else if (complete && *complete) {
            model.is_downloaded = true;
            const auto folder = **complete;
            // The local root is tried first, and a folder below neither root is filed as Local.
            model.storage_location = lies_under(folder, core::model_storage_roots().local_root)
                                         ? ModelStorageLocation::Local
                                     : lies_under(folder, external_models_root())
                                         ? ModelStorageLocation::External
                                         : ModelStorageLocation::Local;
        } else {
            // With nothing on disk, a row counts as downloaded just when it has no source and no
            // size, since there is nothing to fetch for it.
            model.is_downloaded = !model.url && model.size_mb == 0;
            model.storage_location.reset();
        }
        model.is_downloading = downloading;
        model.partial_size = 0;
        return;
    }
    if (model.is_directory) {
        auto extraction = model_path;
        // Appending with += keeps the marker in the name, giving "foo.extracting" beside "foo"; /=
        // would look for a child inside the model folder.
        extraction += ".extracting";
        std::error_code error;
        // The extraction set tells a leftover folder from one being filled now. Without that test
        // a refresh would delete the files of a running extraction.
        if (fs::exists(extraction, error) && !is_extracting(model.id)) {
            log::warn(kLogTarget, "Cleaning up interrupted extraction for model: {}", model.id);
            fs::remove_all(extraction, error);
        }
    }
    const auto located = core::resolve_model_path(model_path);
    model.is_downloaded = located.has_value();
    if (located) {
        model.storage_location = location_of(located->second);
    } else {
        model.storage_location.reset();
    }
    model.is_downloading = downloading;
    auto partial = model_path;
    partial += ".partial";
    model.partial_size = partial_length(partial);
}

void ModelManager::update_download_status() {
    std::set<std::string, std::less<>> active;
    {
        std::lock_guard lock(cancel_flags_->mutex);
        for (const auto& [id, flag] : cancel_flags_->flags) {
            // A raised flag means the download was cancelled, so its row stops showing as
            // downloading. Relaxed order is enough because no other data is read on the strength
            // of the flag.
            if (!flag->load(std::memory_order_relaxed)) {
                active.insert(id);
            }
        }
    }
    // The active ids were copied and the flags' mutex released in the block above, so the two
    // locks are not held together here.
    std::lock_guard lock(catalogue_mutex_);
    for (auto& [id, model] : catalogue_) {
        refresh_entry(model, active);
    }
}

// Adds a row to `catalogue` for each Whisper file that no existing row covers. A missing folder is
// a success with nothing added; a folder that cannot be opened is an error. It takes no lock, so
// guarding the catalogue is up to the caller.
std::expected<void, std::string> ModelManager::discover_custom_models(
    const fs::path& folder, Catalogue& catalogue, ModelStorageLocation location) {
    std::error_code error;
    if (!fs::exists(folder, error)) {
        return {};
    }
    std::set<std::string, std::less<>> builtin_files;
    // Collected by file name as well as by id, because a listed model's id may differ from the one
    // its file name would give.
    for (const auto& [id, model] : catalogue) {
        if (model.engine_type == EngineType::Whisper && !model.is_directory) {
            builtin_files.insert(model.filename);
        }
    }
    fs::directory_iterator it(folder, error);
    if (error) {
        return std::unexpected(error.message());
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            log::warn(kLogTarget, "Failed to read directory entry: {}", error.message());
            break;
        }
        const std::string name = it->path().filename().string();
        std::error_code status_error;
        // The name becomes the id, the display name and log text, so names that are not UTF-8 are
        // passed over. The suffix test is case-sensitive: "a.BIN" is ignored.
        if (!fs::is_regular_file(it->path(), status_error) || !text::is_valid_utf8(name) ||
            name.starts_with('.') || !name.ends_with(".bin")) {
            continue;
        }
        const std::string id = id_from_filename(name);
        if (builtin_files.contains(name) || catalogue.contains(id)) {
            continue;
        }
        const auto size = fs::file_size(it->path(), status_error);
        if (status_error) {
            log::warn(kLogTarget, "Skipping custom model {} — failed to get metadata: {}", name,
                      status_error.message());
            continue;
        }
        if (size == 0) {
            log::warn(kLogTarget, "Skipping custom model {} — file size is 0 bytes", name);
            continue;
        }
        // The size is rounded down to whole units of 1,048,576 bytes: a file of 1,572,864 bytes
        // shows 1, and one below a single unit shows 0.
        ModelInfo model{
            .id = id,
            .name = display_name(id),
            .description = "Not officially supported",
            .filename = name,
            .size_mb = size / (1024 * 1024),
            .is_downloaded = true,
            .engine_type = EngineType::Whisper,
            .is_custom = true,
            .storage_location = location,
        };
        log::info(kLogTarget, "Discovered custom Whisper model: {} ({}, {} MB)", id, name,
                  model.size_mb);
        // The row is moved from here, so the log line that reads its size has to come first.
        catalogue.emplace(id, std::move(model));
    }
    return {};
}

}  // namespace wim_dax::models
