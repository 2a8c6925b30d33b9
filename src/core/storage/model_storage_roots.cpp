/*
 * Maps model paths between the local models folder and the models folder on a connected drive. The
 * current roots live in one record behind a mutex, and the functions work on copies of it, so no
 * file system check runs under the lock. A path is turned into its counterpart by cutting off the
 * local root and appending the rest to the drive's root.
 */
#include "core/storage/model_storage_roots.h"

#include <atomic>
#include <mutex>

#include "core/storage/storage_paths.h"
#include "platform/log/log.h"
#include "platform/posix/folder_trust.h"

namespace wim_dax::core {
namespace {

// Mirrors status.connected, so that resolve_model_path() can skip the lock and the copy of the
// record while no drive is connected.
std::atomic<bool> g_connected{false};

std::mutex& roots_mutex() {
    static std::mutex mutex;
    return mutex;
}

ModelStorageRoots& roots() {
    static ModelStorageRoots value;
    return value;
}

// `path` below `root`, compared by whole components; none when it does not lie under it.
std::optional<std::filesystem::path> remainder_below(const std::filesystem::path& path,
                                                     const std::filesystem::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) {
            continue;  // a trailing separator of the root
        }
        // Comparing components keeps "/d/models2/x" from counting as below "/d/models", which a
        // plain prefix test would accept.
        if (p == path.end() || *p != *r) {
            return std::nullopt;
        }
    }
    std::filesystem::path rest;
    for (; p != path.end(); ++p) {
        rest /= *p;
    }
    return rest;
}

// Whether `place` lies on the drive in use (compared by whole components).
bool lies_on_drive(const std::filesystem::path& place, const ModelStorageRoots& snapshot) {
    return snapshot.active_root && remainder_below(place, *snapshot.active_root).has_value();
}

// A drive's place that someone else can change is not read: the model's bytes would be theirs.
bool trusted_on_drive(const std::filesystem::path& place) {
    auto trusted = posix::check_user_folder(place, kNoModelsReadFromIt);
    if (!trusted) {
        log::warn("external_model_storage", "{}", trusted.error());
    }
    return trusted.has_value();
}

std::optional<std::filesystem::path> counterpart_on_drive(const std::filesystem::path& path,
                                                          const ModelStorageRoots& snapshot) {
    if (!snapshot.local_root || !snapshot.active_root) {
        return std::nullopt;
    }
    const auto rest = remainder_below(path, *snapshot.local_root);
    if (!rest) {
        return std::nullopt;
    }
    // Appending an empty path would add a trailing separator, so the local root itself maps to the
    // bare drive root.
    return rest->empty() ? *snapshot.active_root : *snapshot.active_root / *rest;
}

}  // namespace

ModelStorageRoots model_storage_roots() {
    std::lock_guard lock(roots_mutex());
    return roots();
}

void store_model_storage_roots(ModelStorageRoots value) {
    g_connected.store(value.status.connected);
    std::lock_guard lock(roots_mutex());
    roots() = std::move(value);
}

std::optional<std::pair<std::filesystem::path, bool>> resolve_model_path(
    const std::filesystem::path& path) {
    if (path_is_usable(path)) {
        // A path that already points at the drive needs the same check as a counterpart. If it is
        // refused, nothing else is tried.
        if (g_connected.load() && lies_on_drive(path, model_storage_roots()) &&
            !trusted_on_drive(path)) {
            return std::nullopt;
        }
        return std::pair{path, false};
    }
    if (!g_connected.load()) {
        return std::nullopt;
    }
    // With local root "/data/models" and drive root "/d/models", "/data/models/stt/a" becomes
    // "/d/models/stt/a".
    const auto candidate = counterpart_on_drive(path, model_storage_roots());
    if (!candidate || !path_is_usable(*candidate) || !trusted_on_drive(*candidate)) {
        return std::nullopt;
    }
    return std::pair{*candidate, true};
}

std::vector<std::filesystem::path> resolve_model_store_path(std::filesystem::path path) {
    std::vector<std::filesystem::path> places{path};
    const auto snapshot = model_storage_roots();
    if (!snapshot.status.connected) {
        return places;
    }
    // The local place stays first. The comparison of normalised paths avoids listing one place
    // twice when both roots are the same folder. Whether either place exists is left to the
    // caller.
    if (const auto candidate = counterpart_on_drive(path, snapshot);
        candidate && candidate->lexically_normal() != path.lexically_normal() &&
        trusted_on_drive(*candidate)) {
        places.push_back(*candidate);
    }
    return places;
}

}  // namespace wim_dax::core
