/*
 * Supports tests that run meeting capture against a private PulseAudio daemon. Samples reach
 * Recorder through the capture's callback, while the test polls copies of them and the status JSON
 * under a time limit. WatchedBackend sits in front of the real Pulse backend, counts streams and
 * stops, and can hold a query or the report of a start or stop until the test releases it;
 * ManualSleepNotices fires the sleep callback by hand. PulseToneTest owns the daemon, the tone and
 * the recorder, but leaves stopping and releasing a capture to the fixture derived from it.
 */
#pragma once

// What the meeting capture tests share: a recorder behind the plain callback, the status read
// back, a tone played by paplay into the test sink, and seams that watch or hold the sound
// server's calls.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/native_bridge/meeting_capture/capture_backend.h"
#include "platform/native_bridge/meeting_capture/meeting_capture.h"
#include "platform/native_bridge/meeting_capture/pulse_capture_backend.h"
#include "support/process.h"
#include "support/pulse_daemon.h"
#include "support/pulse_tone.h"
#include "support/temp_home.h"
#include "support/tone_power.h"

namespace wim_dax::platform::native_bridge::test_kit {

using test::goertzel;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Tests the condition before the deadline, so it runs at least once even with a zero limit. The
// limit is only looked at between polls, so a condition that blocks can overrun it.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// What one callback said about its samples, plus when it came by the steady clock. The samples
// themselves are kept apart, as one continuous run per track.
struct TrackCall {
    std::int32_t frames = 0;
    std::int64_t timestamp_us = 0;
    std::int32_t source_rate = 0;
    std::int32_t source_channels = 0;
    Clock::time_point received;
};

// Everything the capture's callback was given, by track.
class Recorder {
public:
    // The context is the recorder's own address as an integer, so the recorder must outlive any
    // capture it was given to. A call is logged even when it carries nothing, but samples are kept
    // only for a positive frame count and a non-null pointer. One float is taken per frame, so the
    // delivered audio is read as mono whatever source_channels says.
    static void callback(std::uint64_t context, std::int32_t track, const float* samples,
                         std::int32_t frames, std::int64_t timestamp_us, std::int32_t source_rate,
                         std::int32_t source_channels) {
        auto* self = reinterpret_cast<Recorder*>(static_cast<std::uintptr_t>(context));
        std::lock_guard lock(self->mutex_);
        self->calls_[track].push_back(
            {frames, timestamp_us, source_rate, source_channels, Clock::now()});
        if (frames > 0 && samples) {
            auto& kept = self->samples_[track];
            kept.insert(kept.end(), samples, samples + frames);
        }
    }

    std::uint64_t context() const { return reinterpret_cast<std::uintptr_t>(this); }

    // A copy made under the lock, so a test can walk it while callbacks go on adding.
    std::map<std::int32_t, std::vector<TrackCall>> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<float> samples(std::int32_t track) const {
        std::lock_guard lock(mutex_);
        const auto found = samples_.find(track);
        // A track that was never heard gives an empty vector, not an exception.
        return found == samples_.end() ? std::vector<float>{} : found->second;
    }
    // Counts the samples kept, not the frames announced, and copies the whole track to do so.
    std::size_t frames(std::int32_t track) const { return samples(track).size(); }
    std::size_t call_count() const {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const auto& [track, calls] : calls_) {
            count += calls.size();
        }
        return count;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::vector<TrackCall>> calls_;
    std::map<std::int32_t, std::vector<float>> samples_;
};

// The strongest frequency between 100 and 2000 Hz, in 10 Hz steps, of the last second.
inline double dominant_frequency(const std::vector<float>& samples) {
    // 16000 samples are one second at the capture's 16 kHz. A shorter recording answers 0, which
    // fails a check for a tone near 440 Hz.
    if (samples.size() < 16000) {
        return 0.0;
    }
    const std::span<const float> last(samples.end() - 16000, samples.end());
    double best = 0.0;
    // Below zero, so the first step wins even with a power of 0: a track with no power at any step
    // answers 100, not 0. Ties keep the lower frequency.
    double best_power = -1.0;
    for (double frequency = 100.0; frequency <= 2000.0; frequency += 10.0) {
        const double power = goertzel(last, frequency);
        if (power > best_power) {
            best_power = power;
            best = frequency;
        }
    }
    return best;
}

// Gives 0 for an empty track as well as for a silent one, so a test for silence must first make
// sure that samples arrived.
inline double peak(const std::vector<float>& samples) {
    float most = 0.0f;
    for (const float sample : samples) {
        most = std::max(most, std::abs(sample));
    }
    return most;
}

// A null "error" in the JSON becomes an empty optional. The key count lets a test notice a field
// added to the status or dropped from it.
struct Status {
    std::string state;
    std::optional<std::string> error;
    std::size_t keys = 0;
};

// The returned text belongs to the caller and is freed once parsed. Both "state" and "error" must
// be present, since at() throws on a missing key. A null text fails the test and gives an empty
// state, which matches none of the states waited for.
inline Status read_status(void* handle) {
    char* text = meeting_capture_status_apple(handle);
    EXPECT_NE(text, nullptr);
    if (!text) {
        return {};
    }
    const auto json = nlohmann::json::parse(text);
    meeting_capture_free_string_apple(text);
    Status status{.state = json.at("state").get<std::string>(), .keys = json.size()};
    if (!json.at("error").is_null()) {
        status.error = json.at("error").get<std::string>();
    }
    return status;
}

// Sees only the states present at a poll, so one that comes and goes between two polls is missed.
inline bool reaches(void* handle, const std::string& state, std::chrono::milliseconds limit = 5s) {
    return eventually([&] { return read_status(handle).state == state; }, limit);
}

// A final state: "stopped" or "failed".
inline Status final_status(void* handle) {
    Status status;
    // The result is dropped on purpose: after a timeout the last status read is returned, so the
    // caller has to check its state.
    eventually([&] {
        status = read_status(handle);
        return status.state == "stopped" || status.state == "failed";
    });
    return status;
}

inline nlohmann::json capabilities() {
    char* text = meeting_capture_capabilities_apple();
    EXPECT_NE(text, nullptr);
    // A null text is parsed as an empty object, so the failed expectation is reported without a
    // parse error on top.
    auto json = nlohmann::json::parse(text ? text : "{}");
    meeting_capture_free_string_apple(text);
    return json;
}

using test::PlayingTone;
using test::sink_input_count;

// Opens when told; waits until then.
class Gate {
public:
    // There is no way to close it again. Opening before anyone waits is not lost, because wait()
    // checks the flag under the same mutex.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The sound server as the bridge uses it; a derived seam changes what it needs to.
class ForwardingBackend : public CaptureBackend {
public:
    std::expected<CaptureContent, std::string> query_content() override {
        return real_.query_content();
    }
    std::expected<bool, std::string> has_source(const CaptureContent& content,
                                                const std::string& microphone) override {
        return real_.has_source(content, microphone);
    }
    std::unique_ptr<CaptureStream> make_stream(const CaptureContent& content,
                                               std::vector<CaptureTrackPlan> tracks,
                                               std::shared_ptr<CaptureEvents> events) override {
        return real_.make_stream(content, std::move(tracks), std::move(events));
    }

private:
    PulseCaptureBackend real_;
};

// The sound server with its calls counted and, when asked, held.
class WatchedBackend final : public ForwardingBackend {
public:
    // These settings are read without the lock, so set them before the capture starts. Holding the
    // content blocks the query itself; holding a start or stop lets the real call run and keeps
    // back only its completion.
    bool hold_content = false;
    bool hold_start = false;
    bool hold_stop = false;
    // When set, replaces the outcome of the real stop, even a successful one.
    std::optional<std::string> stop_error;
    Gate content_gate;

    std::expected<CaptureContent, std::string> query_content() override {
        if (hold_content) {
            content_gate.wait();
        }
        return ForwardingBackend::query_content();
    }
    std::unique_ptr<CaptureStream> make_stream(const CaptureContent& content,
                                               std::vector<CaptureTrackPlan> tracks,
                                               std::shared_ptr<CaptureEvents> events) override {
        // Counted before the real stream is built, so it counts requests for a stream.
        ++streams_made;
        return std::make_unique<Stream>(
            ForwardingBackend::make_stream(content, std::move(tracks), std::move(events)), *this);
    }

    int streams() const { return streams_made.load(); }
    // Counts calls to stop(), whether or not their completion has been handed on.
    int stops() const { return stops_.load(); }
    // True once the real start has reported and its completion is parked. Wait for this before
    // finish_start(), which fails the test when nothing is held.
    bool start_held() {
        std::lock_guard lock(mutex_);
        return held_start_.has_value();
    }
    bool stop_held() {
        std::lock_guard lock(mutex_);
        return held_stop_.has_value();
    }
    // Hands the held completion its outcome.
    void finish_start() { finish(held_start_); }
    void finish_stop() { finish(held_stop_); }

private:
    // A parked completion together with the outcome it is to be given later.
    struct Held {
        CaptureCompletion done;
        std::optional<std::string> error;
    };

    // Refers to the backend without owning it, and its completions capture the stream itself. The
    // backend must therefore outlive its streams, and a stream must live until its start or stop
    // has reported.
    class Stream final : public CaptureStream {
    public:
        Stream(std::unique_ptr<CaptureStream> real, WatchedBackend& backend)
            : real_(std::move(real)), backend_(backend) {}
        void start(CaptureCompletion done) override {
            if (!backend_.hold_start) {
                real_->start(std::move(done));
                return;
            }
            real_->start([this, done = std::move(done)](std::optional<std::string> error) mutable {
                backend_.keep(backend_.held_start_, std::move(done), std::move(error));
            });
        }
        void stop(CaptureCompletion done) override {
            ++backend_.stops_;
            real_->stop([this, done = std::move(done)](std::optional<std::string> error) mutable {
                // Applied before the hold is considered, so a held stop carries the replaced error
                // too.
                if (backend_.stop_error) {
                    error = backend_.stop_error;
                }
                if (!backend_.hold_stop) {
                    done(std::move(error));
                    return;
                }
                backend_.keep(backend_.held_stop_, std::move(done), std::move(error));
            });
        }

    private:
        std::unique_ptr<CaptureStream> real_;
        WatchedBackend& backend_;
    };

    // A slot has room for one completion; a second one would replace the first.
    void keep(std::optional<Held>& slot, CaptureCompletion done, std::optional<std::string> error) {
        std::lock_guard lock(mutex_);
        slot = Held{std::move(done), std::move(error)};
    }
    // The swap empties the slot under the lock, so a completion is handed on once and the held
    // query turns false again. It runs after the lock is released, because it may lead to another
    // start or stop that parks its own completion under the same mutex.
    void finish(std::optional<Held>& slot) {
        std::optional<Held> held;
        {
            std::lock_guard lock(mutex_);
            held.swap(slot);
        }
        ASSERT_TRUE(held.has_value());
        held->done(std::move(held->error));
    }

    std::atomic<int> streams_made{0};
    std::atomic<int> stops_{0};
    std::mutex mutex_;
    std::optional<Held> held_start_;
    std::optional<Held> held_stop_;
};

// Sleep notices the test delivers itself.
class ManualSleepNotices final : public SleepNotices {
public:
    // Holds one callback at a time: a new watch replaces the callback of an earlier one.
    std::unique_ptr<SleepWatch> watch(std::function<void()> going_to_sleep) override {
        std::lock_guard lock(state_->mutex);
        state_->going_to_sleep = std::move(going_to_sleep);
        return std::make_unique<Watch>(state_);
    }
    bool watched() const {
        std::lock_guard lock(state_->mutex);
        return static_cast<bool>(state_->going_to_sleep);
    }
    // Runs the callback with the mutex held, so ending the watch waits for a notice in progress.
    // The callback must not itself end the watch or call watched(), as either would lock the same
    // mutex again.
    void notify() {
        std::lock_guard lock(state_->mutex);
        if (state_->going_to_sleep) {
            state_->going_to_sleep();
        }
    }

private:
    // Shared by the notices and the watch, so either may be destroyed first.
    struct State {
        mutable std::mutex mutex;
        std::function<void()> going_to_sleep;
    };
    class Watch final : public SleepWatch {
    public:
        explicit Watch(std::shared_ptr<State> state) : state_(std::move(state)) {}
        ~Watch() override {
            std::lock_guard lock(state_->mutex);
            state_->going_to_sleep = nullptr;
        }

    private:
        std::shared_ptr<State> state_;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A private daemon with paplay playing the tone into "test", and a recorder for the callback.
class PulseToneTest : public testing::Test {
protected:
    void SetUp() override {
        // A machine without PulseAudio skips these tests; a daemon that runs but never gets the
        // tone fails them.
        if (!daemon_.ready()) {
            GTEST_SKIP() << "PulseAudio is not available: " << daemon_.failure();
        }
        ASSERT_TRUE(tone_.wait_until_playing());
    }

    // The order matters: the daemon is built with the home, and the tone needs the daemon.
    // Destruction runs in reverse, so the recorder goes first and a capture must be finished
    // before then.
    test::TempHome home_;
    test::PulseDaemon daemon_{home_};
    PlayingTone tone_;
    Recorder recorder_;
    // Nothing here stops or releases it; a fixture that starts a capture does so in its TearDown.
    void* handle_ = nullptr;
};

}  // namespace wim_dax::platform::native_bridge::test_kit
