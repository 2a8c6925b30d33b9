#include "correction_tracker/field_monitor.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

#include "correction_tracker/edit_diff.h"
#include "correction_tracker/plausibility.h"
#include "correction_tracker/reader_call.h"
#include "platform/log/log.h"
#include "platform/text/trim.h"

namespace wim_dax::correction_tracker {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr std::string_view kLog = "wim_dax::correction_tracker";
constexpr auto kKeyGrace = 500ms;

enum class PollResult { Continue, StopAndLearn, StopWithoutLearning };

std::string trimmed(std::string_view text) {
    return std::string(text::trim(text));
}

void saturating_add(std::uint32_t& count) {
    if (count < std::numeric_limits<std::uint32_t>::max()) {
        ++count;
    }
}

struct Monitor {
    const FieldMonitorInputs& in;
    MonitorTiming timing;
    std::chrono::steady_clock::time_point reference_time;
    std::string inserted_trimmed;
    MonitorObservations seen;

    void note_text(const std::string& text) {
        const std::string trim = trimmed(text);
        if (seen.last_trimmed_len && trim.size() < *seen.last_trimmed_len) {
            seen.shrank = true;
        }
        if (trim != inserted_trimmed) {
            saturating_add(seen.changed_reads);
            if (seen.last_trimmed == trim) {
                saturating_add(seen.stable_reads);
            }
        }
        seen.last_text = text;
        seen.last_trimmed_len = trim.size();
        seen.last_trimmed = trim;
    }

    std::optional<std::chrono::steady_clock::time_point> counted(
        std::optional<std::chrono::steady_clock::time_point> at) const {
        return at && *at >= reference_time ? at : std::nullopt;
    }

    PollResult judge_emptied_field() const {
        const auto submit = counted(in.recent_input->last_enter_at());
        const auto deletion = counted(in.recent_input->last_delete_at());
        const bool deletion_wins = deletion && (!submit || *deletion >= *submit);
        const bool unknown_unconfirmed =
            in.behavior == AppBehavior::Unknown && !submit && seen.stable_reads == 0;
        if (seen.changed_reads == 0 || deletion_wins || seen.shrank ||
            in.behavior == AppBehavior::Persistent || unknown_unconfirmed) {
            log::info(kLog,
                      "Discarding empty-field correction candidate for span '{}' (clear_kind: "
                      "{}, app_behavior: {})",
                      in.span.id, seen.shrank ? "GradualClear" : "InstantClear",
                      behavior_name(in.behavior));
            return PollResult::StopWithoutLearning;
        }
        log::info(kLog,
                  "Interpreting empty field as submit for span '{}' using last non-empty "
                  "snapshot",
                  in.span.id);
        return PollResult::StopAndLearn;
    }

    PollResult poll_field_once() {
        auto read = call_reader([&] { return in.reader->read_focused_field_text(); });
        if (!read) {
            log::error(kLog, "Task join error reading field text: {}", read.error());
            return PollResult::StopWithoutLearning;
        }
        if (!*read) {
            log::warn(kLog, "Error reading field text: {}", read->error());
            return PollResult::Continue;
        }
        if (!**read) {
            return PollResult::Continue;
        }
        saturating_add(seen.reads);
        if (!trimmed(***read).empty()) {
            note_text(***read);
            return PollResult::Continue;
        }
        // The pasted text reaches the field a moment after the paste keys: a field that never
        // showed it yet was not emptied.
        if (!seen.last_text) {
            return PollResult::Continue;
        }
        return judge_emptied_field();
    }

    // False when the watch ends before its window: focus lost, a failed check, a decision.
    bool keep_watching() {
        auto same = call_reader([&] { return in.reader->is_same_focused_field(); });
        if (!same) {
            log::error(kLog, "Task join error checking field focus: {}", same.error());
            return false;
        }
        if (!*same) {
            log::warn(kLog, "Error checking field focus: {}", same->error());
            return false;
        }
        if (!**same) {
            log::info(kLog, "User switched away from field during monitoring, using last snapshot");
            return false;
        }
        return true;
    }

    // False when the watch was cancelled or decided to learn nothing.
    bool watch() {
        const PollResult first = poll_field_once();
        if (first == PollResult::StopWithoutLearning || in.clock->cancelled()) {
            return false;
        }
        seen.stop_requested = first == PollResult::StopAndLearn;
        const milliseconds window = std::chrono::seconds(timing.window_secs);
        milliseconds elapsed{0};
        while (elapsed < window && !seen.stop_requested) {
            const auto interval =
                milliseconds(elapsed.count() < static_cast<std::int64_t>(timing.fast_phase_ms)
                                 ? timing.fast_poll_ms
                                 : timing.steady_poll_ms);
            const milliseconds pause = std::min(interval, window - elapsed);
            if (!in.clock->sleep(pause)) {
                return false;
            }
            elapsed += pause;
            const bool keep = keep_watching();
            if (in.clock->cancelled()) {
                return false;
            }
            if (!keep) {
                break;
            }
            const PollResult result = poll_field_once();
            if (in.clock->cancelled() || result == PollResult::StopWithoutLearning) {
                return false;
            }
            seen.stop_requested = result == PollResult::StopAndLearn;
        }
        return true;
    }

    std::optional<std::string> last_snapshot_or(std::string_view message) const {
        if (!seen.last_text) {
            log::debug(kLog, "{}", message);
        }
        return seen.last_text;
    }

    std::optional<std::string> final_text() {
        if (seen.stop_requested) {
            return last_snapshot_or("Field cleared but no non-empty snapshot was captured");
        }
        auto read = call_reader([&] { return in.reader->read_focused_field_text(); });
        if (read && *read && **read && !trimmed(***read).empty()) {
            return ***read;
        }
        if (read && *read && **read) {
            return last_snapshot_or("Final read and all snapshots were empty");
        }
        if (seen.last_text) {
            log::debug(kLog, "Final read failed, using last non-empty snapshot");
            return seen.last_text;
        }
        log::info(kLog, "Could not read field text after monitoring period");
        if (seen.reads == 0) {
            emit_learning_status(*in.events, "unavailable", in.span.app_name, 0);
        }
        return std::nullopt;
    }

    void learn(const std::string& final) const {
        const auto candidates = extract_corrections(in.span.text, final, in.span.bundle_id);
        if (candidates.empty()) {
            log::debug(kLog, "No corrections detected for span '{}' after monitoring", in.span.id);
            return;
        }
        log::info(kLog, "Detected {} correction(s) for span '{}'", candidates.size(), in.span.id);
        std::vector<CorrectionCandidate> stored;
        for (const CorrectionCandidate& candidate : candidates) {
            if (auto kept = store(candidate)) {
                stored.push_back(std::move(*kept));
            }
        }
        if (stored.empty()) {
            return;
        }
        (void)in.events->emit("corrections-updated", nullptr);
        emit_learning_status(*in.events, "captured", in.span.app_name, stored.size());
        const CorrectionCandidate& first_stored = stored.front();
        in.notice->show_correction_overlay(first_stored.original, first_stored.corrected,
                                           first_stored.confidence, stored.size() - 1);
    }

    std::optional<CorrectionCandidate> store(const CorrectionCandidate& candidate) const {
        CorrectionCandidate kept = candidate;
        kept.original = trimmed(candidate.original);
        kept.corrected = trimmed(candidate.corrected);
        const std::optional<double> score =
            kept.original.empty() || kept.corrected.empty() || kept.original == kept.corrected
                ? std::nullopt
                : plausibility_score(kept.original, kept.corrected);
        if (!score) {
            log::debug(kLog,
                       "Ignored observed edit '{}' → '{}' because it is not a plausible "
                       "correction",
                       kept.original, kept.corrected);
            return std::nullopt;
        }
        kept.confidence = std::max(candidate.confidence, *score);
        const auto recorded =
            in.store->record_observed_correction(kept.original, kept.corrected, kept.confidence,
                                                 kept.source_app, kept.first_seen, kept.last_seen);
        if (!recorded) {
            log::error(kLog, "Failed to store correction '{}' → '{}': {}", kept.original,
                       kept.corrected, recorded.error());
            return std::nullopt;
        }
        return kept;
    }
};

}  // namespace

void monitor_field(const FieldMonitorInputs& inputs) {
    Monitor monitor{.in = inputs,
                    .timing = monitor_timing(inputs.behavior),
                    .reference_time = inputs.clock->now() - kKeyGrace,
                    .inserted_trimmed = trimmed(inputs.span.text),
                    .seen = {}};
    const MonitorTiming& t = monitor.timing;
    log::info(kLog,
              "Starting correction monitoring for span '{}' (app: {}, behavior: {}, fast poll: "
              "{}ms, steady poll: {}ms, window: {}s)",
              inputs.span.id, debug_form(inputs.span.bundle_id), behavior_name(inputs.behavior),
              t.fast_poll_ms, t.steady_poll_ms, t.window_secs);
    if (!monitor.watch()) {
        return;
    }
    const auto final = monitor.final_text();
    if (!final || inputs.clock->cancelled()) {
        return;
    }
    monitor.learn(*final);
}

void emit_learning_status(platform::EventSink& events, std::string_view status,
                          const std::optional<std::string>& app_name,
                          std::uint64_t corrections_added) {
    const nlohmann::json payload = {
        {"status", status},
        {"appName", app_name ? nlohmann::json(*app_name) : nlohmann::json(nullptr)},
        {"correctionsAdded", corrections_added}};
    if (const auto sent = events.emit("correction-learning-status", payload); !sent) {
        log::warn(kLog, "Failed to emit correction-learning-status: {}", sent.error());
    }
}

}  // namespace wim_dax::correction_tracker
