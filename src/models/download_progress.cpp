/*
 * Builds and sends the progress records of downloads, and lets a running download be cancelled
 * from elsewhere. A download registers under its domain and artifact id and gets a shared flag,
 * which it polls while it works. A cancel request looks up the same key and raises that flag. The
 * registry is one per process and guarded by a mutex; the entry has to be removed when the
 * download ends, or try_register_artifact_download goes on refusing the key.
 */
#include "models/download_progress.h"

#include <map>
#include <mutex>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::models {
namespace {

// `mutex` guards the map, not the flags: those are atomic and are read without the lock. The map
// shares each flag with the download that registered it.
struct Registry {
    std::mutex mutex;
    std::map<std::string, CancelFlag, std::less<>> flags;
};

Registry& registry() {
    // Made on first use, which the language keeps to one thread, so the registry is there even for
    // a call during static initialisation.
    static Registry instance;
    return instance;
}

std::string key_of(std::string_view domain, std::string_view artifact_id) {
    // "stt" and "base" give "stt:base". Domains must stay free of colons, or two different pairs
    // could share a key.
    return fmt::format("{}:{}", domain, artifact_id);
}

}  // namespace

CancelFlag make_cancel_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

bool is_cancelled(const CancelFlag& flag) {
    // No flag at all means the work cannot be cancelled. Relaxed order is enough because the flag
    // announces no other data.
    return flag && flag->load(std::memory_order_relaxed);
}

ArtifactDownloadProgress make_download_progress(
    std::string_view domain, std::string_view artifact_id, std::string_view phase,
    std::optional<std::string> file, std::optional<std::size_t> file_index,
    std::optional<std::size_t> file_count, std::uint64_t downloaded_bytes,
    std::uint64_t total_bytes, std::optional<std::string> error) {
    double percentage = 0.0;
    // A total of 0 stands at 0 percent and avoids the division.
    if (total_bytes != 0) {
        percentage =
            static_cast<double>(downloaded_bytes) / static_cast<double>(total_bytes) * 100.0;
        // More bytes than announced, say 150 of 100, would give 150 percent; the bar stops at 100.
        percentage = std::clamp(percentage, 0.0, 100.0);
    }
    return ArtifactDownloadProgress{
        .domain = std::string(domain),
        .artifact_id = std::string(artifact_id),
        .phase = std::string(phase),
        .file = std::move(file),
        .file_index = file_index,
        .file_count = file_count,
        .downloaded_bytes = downloaded_bytes,
        .total_bytes = total_bytes,
        .percentage = percentage,
        .error = std::move(error),
    };
}

nlohmann::ordered_json serialize_artifact_download_progress(
    const ArtifactDownloadProgress& record) {
    nlohmann::ordered_json object;
    // ordered_json keeps the order of insertion, so the order of these lines is the order of the
    // keys.
    object["domain"] = record.domain;
    object["artifact_id"] = record.artifact_id;
    object["phase"] = record.phase;
    object["file"] = json_or_null(record.file);
    object["file_index"] = json_or_null(record.file_index);
    object["file_count"] = json_or_null(record.file_count);
    object["downloaded_bytes"] = record.downloaded_bytes;
    object["total_bytes"] = record.total_bytes;
    object["percentage"] = record.percentage;
    object["error"] = json_or_null(record.error);
    return object;
}

void emit_ordered(platform::EventSink& events, std::string_view name,
                  const nlohmann::ordered_json& payload) {
    // A failed delivery is only logged, so a lost event does not stop the download that reports
    // it.
    if (auto sent = events.emit(name, nlohmann::json::parse(payload.dump())); !sent) {
        log::debug("models", "Event {} was not delivered: {}", name, sent.error());
    }
}

void emit_artifact_download_progress(platform::EventSink& events, ArtifactDownloadProgress record) {
    emit_ordered(events, "artifact-download-progress",
                 serialize_artifact_download_progress(record));
}

void call_progress_callback(const ProgressCallback& callback, ArtifactDownloadProgress record) {
    if (callback) {
        callback(std::move(record));
    }
}

CancelFlag register_artifact_download(std::string_view domain, std::string_view artifact_id) {
    auto flag = make_cancel_flag();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Replaces a flag already under this key. The earlier download keeps its own flag, but a
    // cancel by key no longer reaches it.
    r.flags[key_of(domain, artifact_id)] = flag;
    return flag;
}

std::optional<CancelFlag> try_register_artifact_download(std::string_view domain,
                                                         std::string_view artifact_id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The lookup and the insertion are one step under the lock, so of two callers with the same
    // key only one gets a flag. The null placeholder is filled before the lock is released.
    auto [entry, added] = r.flags.try_emplace(key_of(domain, artifact_id), nullptr);
    if (!added) {
        return std::nullopt;
    }
    entry->second = make_cancel_flag();
    return entry->second;
}

void unregister_artifact_download(std::string_view domain, std::string_view artifact_id) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Removes whatever flag the key holds now, and does nothing when there is none. A flag still
    // held by a download stays valid.
    r.flags.erase(key_of(domain, artifact_id));
}

std::expected<void, std::string> cancel_artifact_download_by_key(std::string_view domain,
                                                                 std::string_view artifact_id) {
    // Trimming serves this check alone; the key is built from the text as given, so " base" does
    // not find "base".
    if (text::trim(domain).empty() || text::trim(artifact_id).empty()) {
        return std::unexpected(std::string("Download domain and artifact id are required."));
    }
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        if (auto found = r.flags.find(key_of(domain, artifact_id)); found != r.flags.end()) {
            // Only asks for the stop: the download ends when it next looks at its flag. The entry
            // stays until it is unregistered, so a second cancel succeeds as well.
            found->second->store(true, std::memory_order_relaxed);
            return {};
        }
    }
    return std::unexpected(fmt::format("No active {} download for '{}'.", domain, artifact_id));
}

std::expected<void, std::string> download_cancelled_error(const CancelFlag& flag) {
    if (is_cancelled(flag)) {
        return std::unexpected(std::string(kDownloadCancelled));
    }
    return {};
}

}  // namespace wim_dax::models
