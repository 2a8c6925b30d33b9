#pragma once

// The kind of a running dictation and the process-wide tables that carry it from start to
// stop (the session of each binding) and to the pipeline (the target application of each).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "actions/dictation/dictation_layers.h"

namespace wim_dax::actions::dictation {

// Selected text stays valid while `still_valid` holds.
struct SelectionMonitor {
    std::shared_ptr<std::atomic<bool>> still_valid;
    std::shared_ptr<const std::string> snapshot;
    pid_t pid = 0;
};

inline constexpr std::uint8_t kCaptureSimulatedCopy = 0;
inline constexpr std::uint8_t kCaptureAccessibility = 1;

struct SelectionCapture {
    std::string text;
    std::uint8_t capture_kind = kCaptureSimulatedCopy;
    std::optional<SelectionMonitor> monitor;
};

struct Dictate {
    bool post_process = false;
};

struct RewriteSelection {
    SelectionCapture selection;
};

using DictationMode = std::variant<Dictate, RewriteSelection>;

// "dictate" or "rewrite_selection".
std::string_view mode_label(const DictationMode& mode);

struct DictationSession {
    DictationMode mode;
    std::uint64_t session_id = 0;
    bool probe_pending = false;
};

struct DictationTarget {
    std::optional<ActiveAppContext> app;
    std::optional<std::string> url;
};

// A map from binding id to T behind its own mutex; each call is one locked operation.
template <typename T>
class BindingTable {
public:
    void insert(const std::string& binding_id, T value) {
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(binding_id, std::move(value));
    }
    std::optional<T> remove(const std::string& binding_id) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(binding_id);
        if (found == entries_.end()) {
            return std::nullopt;
        }
        T value = std::move(found->second);
        entries_.erase(found);
        return value;
    }
    // Removes the entry only when `matches` holds for it.
    template <typename Predicate>
    bool remove_if(const std::string& binding_id, Predicate matches) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(binding_id);
        if (found == entries_.end() || !matches(found->second)) {
            return false;
        }
        entries_.erase(found);
        return true;
    }
    // Runs `edit` on the entry under the lock and answers its result; false without an entry.
    template <typename Edit>
    bool update(const std::string& binding_id, Edit edit) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(binding_id);
        return found != entries_.end() && edit(found->second);
    }
    std::optional<T> find(const std::string& binding_id) const {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(binding_id);
        return found == entries_.end() ? std::nullopt : std::optional<T>(found->second);
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, T> entries_;
};

BindingTable<DictationSession>& dictation_sessions();
BindingTable<DictationTarget>& dictation_targets();

// This start's session id: the counter's value before the increment (the first is 1).
std::uint64_t take_next_session_id();

// A duration for log lines, in milliseconds with three decimals ("12.345ms").
std::string millis_text(std::chrono::steady_clock::duration elapsed);

// What `stop` hands to the post-stop pipeline.
struct PipelineRequest {
    std::string binding_id;
    DictationMode mode;
    std::string mode_label;
    std::chrono::steady_clock::time_point stop_started;
    std::uint64_t run_id = 0;
};

// What `start` hands to the selection probe thread.
struct SelectionProbeRequest {
    std::string binding_id;
    std::uint64_t session_id = 0;
    bool accessibility = false;
    std::optional<pid_t> target_pid;  // dictation kind only
};

}  // namespace wim_dax::actions::dictation
