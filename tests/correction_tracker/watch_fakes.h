/*
 * Replaces the collaborators of a field watch so that it can run in a test without real waiting, a
 * real text field or real keys. Time moves only when the watch pauses, because the clock derives
 * the present from the pauses it has recorded. Reads are answered from a list in call order, key
 * instants are plain members the test assigns, and notices are collected for the test to inspect
 * afterwards.
 */
#pragma once

// Stand-ins for a field watch: a clock whose pauses pass at once, a reader that answers from a
// script, key instants set by the test, and a notice that keeps what it was asked to show.

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "correction_tracker/field_monitor.h"

namespace wim_dax::correction_tracker::test {

using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

class FakeClock final : public WatchClock {
public:
    // Computed from the recorded pauses: after pauses of 50 ms and 100 ms it answers start + 150
    // ms. Between pauses time stands still, however long the test really takes.
    TimePoint now() override { return start + slept(); }
    bool sleep(milliseconds pause) override {
        pauses.push_back(pause);
        return true;
    }
    bool cancelled() override { return false; }
    milliseconds slept() const {
        milliseconds sum{0};
        for (const auto p : pauses)
            sum += p;
        return sum;
    }

    // Fixed once per clock, so a test can place key instants relative to it.
    const TimePoint start = std::chrono::steady_clock::now();
    std::vector<milliseconds> pauses;
};

// One answer of a read: a text, nothing readable, an error, or a lost job.
struct ReadAnswer {
    // For Error the text member carries the message; Nothing and Lost leave it empty.
    enum class Kind { Text, Nothing, Error, Lost } kind = Kind::Text;
    std::string text;
};

inline ReadAnswer text(std::string t) {
    return {ReadAnswer::Kind::Text, std::move(t)};
}
inline const ReadAnswer kNothing{ReadAnswer::Kind::Nothing, {}};
inline ReadAnswer error(std::string t) {
    return {ReadAnswer::Kind::Error, std::move(t)};
}
inline const ReadAnswer kLost{ReadAnswer::Kind::Lost, {}};

// Successive reads take the answers in order; the last one repeats.
class ScriptedReader final : public FocusedFieldReader {
public:
    // Neither list may be empty, since next() repeats the last element. By default the focused
    // field is reported as unchanged on every call.
    explicit ScriptedReader(std::vector<ReadAnswer> reads, std::vector<bool> same = {true})
        : reads_(std::move(reads)), same_(std::move(same)) {}

    std::expected<std::optional<std::string>, std::string> read_focused_field_text() override {
        const ReadAnswer answer = next(reads_, read_calls);
        switch (answer.kind) {
            case ReadAnswer::Kind::Text:
                return answer.text;
            case ReadAnswer::Kind::Nothing:
                return std::nullopt;
            case ReadAnswer::Kind::Error:
                return std::unexpected(answer.text);
            case ReadAnswer::Kind::Lost:
                break;
        }
        // Reached for a lost job, which surfaces as an exception and not as an error value, so the
        // caller's handling of both can be tested.
        throw std::runtime_error("worker lost");
    }
    std::expected<bool, std::string> is_same_focused_field() override {
        return next(same_, same_calls);
    }

    std::size_t read_calls = 0;
    std::size_t same_calls = 0;

private:
    template <typename T>
    static T next(const std::vector<T>& answers, std::size_t& calls) {
        // With two answers, calls 0, 1 and 2 take indexes 0, 1 and 1. The counter itself isn't
        // capped, so read_calls and same_calls give the true number of calls.
        const std::size_t index = std::min(calls, answers.size() - 1);
        ++calls;
        return answers[index];
    }
    std::vector<ReadAnswer> reads_;
    std::vector<bool> same_;
};

// Both instants start empty, meaning that no such key has been recorded.
class ScriptedInputs final : public RecentInputs {
public:
    std::optional<TimePoint> last_enter_at() const override { return enter; }
    std::optional<TimePoint> last_delete_at() const override { return deletion; }
    std::optional<TimePoint> enter;
    std::optional<TimePoint> deletion;
};

struct Shown {
    std::string original;
    std::string corrected;
    double confidence;
    std::uint64_t additional;
};

class RecordingNotice final : public CorrectionNotice {
public:
    void show_correction_overlay(const std::string& original, const std::string& corrected,
                                 double confidence, std::uint64_t additional) override {
        // Notices may arrive from another thread. The mutex is public so that a test can hold it
        // while it reads the list.
        std::lock_guard lock(mutex);
        shown.push_back({original, corrected, confidence, additional});
    }
    std::mutex mutex;
    std::vector<Shown> shown;
};

}  // namespace wim_dax::correction_tracker::test
