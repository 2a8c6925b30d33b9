/*
 * Finds GGUF files on disk, gives them ids and turns an id back into a file. Discovery scans each
 * model folder, drops empty files and repeated ids, and then swaps its result into the
 * process-wide registry. Resolution goes from cheap to costly: the registry, then the path spelled
 * out in the id, then a new discovery. The registry is shared between threads and guards its map
 * with a reader-writer lock.
 */
#include "llm/local_llm/gguf_discovery.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <system_error>

#include <fmt/core.h>

#include "llm/local_llm/builtin_refine_models.h"
#include "llm/local_llm/llm_folders.h"
#include "llm/local_llm/path_below.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "platform/text/words.h"

namespace wim_dax::llm::local_llm {
namespace {

// The root is depth 0, so files eight folders below it are still found and those nine below are
// not.
constexpr int kMaxScanDepth = 8;
constexpr std::string_view kGgufPrefix = "gguf:";

// The error_code form makes a missing or unreadable path count as no file instead of throwing. It
// follows symbolic links, unlike the scan.
bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string_view> builtin_local_name(std::string_view file_name) {
    for (const auto& row : BUILTIN_REFINE_MODELS) {
        // The returned name points into the constant table, so it stays valid for the whole run.
        if (!row.file_name.empty() && text::equals_ignore_ascii_case(row.file_name, file_name)) {
            return row.local_name;
        }
    }
    return std::nullopt;
}

// The relative reference of a "gguf:" id; none when it is absolute, climbs out or is empty.
std::optional<std::filesystem::path> relative_reference(std::string_view model_id) {
    if (model_id.size() <= 4 || !model_id.starts_with(kGgufPrefix)) {
        return std::nullopt;
    }
    const std::filesystem::path reference(model_id.substr(kGgufPrefix.size()));
    // Joining an absolute path to a root with "/" would discard the root, so such a reference must
    // be turned away before it is used.
    if (reference.has_root_name() || reference.has_root_directory()) {
        return std::nullopt;
    }
    std::filesystem::path relative;
    for (const auto& component : reference) {
        if (component == "..") {
            return std::nullopt;
        }
        // "gguf:a/./b.gguf" is thus reduced to "a/b.gguf"; a trailing slash also yields an empty
        // component.
        if (component == "." || component.empty()) {
            continue;
        }
        relative /= component;
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

}  // namespace

std::optional<std::filesystem::path> LocalGgufPathRegistry::find(std::string_view id) const {
    // Readers may hold the lock together. The path is returned as a copy, so it stays valid after
    // the lock is released and the entry is replaced.
    std::shared_lock lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second;
}

void LocalGgufPathRegistry::insert(std::string id, std::filesystem::path path) {
    std::unique_lock lock(mutex_);
    entries_.insert_or_assign(std::move(id), std::move(path));
}

void LocalGgufPathRegistry::replace(
    std::map<std::string, std::filesystem::path, std::less<>> entries) {
    // The whole map changes under the exclusive lock, so a reader sees the old content or the new
    // one, never a mixture.
    std::unique_lock lock(mutex_);
    entries_ = std::move(entries);
}

LocalGgufPathRegistry& local_gguf_path_registry() {
    static LocalGgufPathRegistry registry;
    return registry;
}

void scan_gguf_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                     int depth, std::vector<std::filesystem::path>& found) {
    if (depth > kMaxScanDepth) {
        return;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // A folder that cannot be opened adds nothing, and an error while stepping on ends this folder
    // only; files found before it are kept.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path& path = entries->path();
        const std::string name = text::utf8_lossy(path.filename().native());
        if (name.starts_with('.') || name == "runtime" || name == "__MACOSX") {
            continue;
        }
        std::error_code status_error;
        // The link itself is examined, not its target. A link is then neither a directory nor a
        // regular file, which keeps the scan out of link cycles.
        const auto status = entries->symlink_status(status_error);
        if (status_error) {
            continue;
        }
        if (std::filesystem::is_directory(status)) {
            scan_gguf_files(root, path, depth + 1, found);
            continue;
        }
        const std::string extension = path.extension().string();
        if (std::filesystem::is_regular_file(status) &&
            text::equals_ignore_ascii_case(extension, ".gguf") && path_below(path, root)) {
            found.push_back(path);
        }
    }
}

// The reverse of relative_reference: "sub/a.gguf" becomes "gguf:sub/a.gguf". A name that is not
// valid UTF-8 is changed on the way, so its id cannot be turned back into the path and resolves
// only through the registry or a discovery.
std::optional<std::string> local_gguf_model_id(const std::filesystem::path& relative_path) {
    if (relative_path.has_root_name() || relative_path.has_root_directory()) {
        return std::nullopt;
    }
    std::vector<std::string> components;
    for (const auto& component : relative_path) {
        if (component == "..") {
            return std::nullopt;
        }
        if (component == "." || component.empty()) {
            continue;
        }
        components.push_back(text::utf8_lossy(component.native()));
    }
    if (components.empty()) {
        return std::nullopt;
    }
    std::string id(kGgufPrefix);
    for (std::size_t i = 0; i < components.size(); ++i) {
        id += (i == 0 ? "" : "/") + components[i];
    }
    return id;
}

// "tiny_model-1.5b.gguf" becomes "Tiny Model 1.5b": only the last extension is cut off, and the
// other dot stays.
std::string gguf_label(const std::filesystem::path& file) {
    std::string stem = file.stem().native();
    if (stem.empty() || !text::is_valid_utf8(stem)) {
        return "Local GGUF";
    }
    std::ranges::replace(stem, '_', ' ');
    std::ranges::replace(stem, '-', ' ');
    std::vector<std::string> words;
    for (const std::string_view word : text::split_white_space(stem)) {
        words.push_back(text::upper_first(word));
    }
    return text::join(words, " ");
}

std::expected<std::vector<LocalGgufModel>, std::string> discover_local_gguf_models() {
    auto roots = resolve_llm_models_dir();
    if (!roots) {
        return std::unexpected(roots.error());
    }
    std::vector<LocalGgufModel> models;
    std::map<std::string, std::filesystem::path, std::less<>> registry;
    for (const auto& [root, external] : *roots) {
        std::error_code error;
        // A folder that is absent, such as one on an unplugged drive, is passed over without
        // failing the discovery.
        if (!std::filesystem::is_directory(root, error)) {
            continue;
        }
        std::vector<std::filesystem::path> files;
        scan_gguf_files(root, root, 0, files);
        // Directory order is unspecified. Sorting makes the list stable and settles which of two
        // files with the same id is kept.
        std::ranges::sort(files);
        for (const auto& file : files) {
            const auto size = std::filesystem::file_size(file, error);
            if (error || size == 0) {
                continue;
            }
            const auto relative = path_below(file, root);
            if (!relative) {
                continue;
            }
            std::optional<std::string> id;
            // A built-in name takes no account of the subfolder, so two copies of such a file
            // share one id and only the first is listed.
            if (const auto builtin = builtin_local_name(file.filename().native())) {
                id = std::string(*builtin);
            } else {
                id = local_gguf_model_id(*relative);
            }
            if (!id || registry.contains(*id)) {
                continue;
            }
            registry.emplace(*id, file);
            models.push_back({*id, gguf_label(file), file, *relative, size, external});
        }
    }
    // Replacing instead of merging drops the ids of files that are gone. It comes after all
    // scanning, so readers are not held up by disk access, and a failure to get the folders leaves
    // the old entries in place.
    local_gguf_path_registry().replace(std::move(registry));
    return models;
}

std::expected<std::filesystem::path, std::string> resolve_local_gguf_model(
    std::string_view model_id) {
    // The file may have vanished since it was registered, so a known path is checked again before
    // it is returned.
    if (auto known = local_gguf_path_registry().find(model_id); known && is_file(*known)) {
        return *known;
    }
    if (const auto relative = relative_reference(model_id)) {
        auto roots = resolve_llm_models_dir();
        if (!roots) {
            return std::unexpected(roots.error());
        }
        for (const auto& [root, external] : *roots) {
            const std::filesystem::path candidate = root / *relative;
            std::error_code error;
            // On failure file_size returns the largest value, which would pass the size test, so
            // the error must be checked as well.
            if (is_file(candidate) && std::filesystem::file_size(candidate, error) > 0 && !error) {
                local_gguf_path_registry().insert(std::string(model_id), candidate);
                return candidate;
            }
        }
    }
    // Built-in names carry no path and end up here when the registry does not have them. The scan
    // also refreshes the registry for later calls.
    auto discovered = discover_local_gguf_models();
    if (!discovered) {
        return std::unexpected(discovered.error());
    }
    for (const auto& model : *discovered) {
        if (model.id == model_id) {
            return model.path;
        }
    }
    return std::unexpected(fmt::format(
        "Local GGUF model '{}' is unavailable. Reconnect its external drive or choose another "
        "refine model.",
        model_id));
}

}  // namespace wim_dax::llm::local_llm
