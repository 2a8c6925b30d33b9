/*
 * Runs a TranscriptionManager whose models, engines, time and settings are all under the test's
 * control. ManagerHarness owns the pieces and hands them over in options(); the manager looks a
 * model up in TableLookup, loads it through ScriptedLoader and gets a runner that answers from the
 * EngineScript shared by all runners of that loader. Each call is recorded before it answers, so a
 * test can check what reached the engine. Gates stop a load or an engine call at a known point,
 * and ManualClock moves time without real waiting. Once the manager runs, settings are edited
 * through change(), because its threads may be reading them.
 */
#pragma once

// A transcription manager over scripted pieces: a model table in a temporary models folder,
// engines that answer what a test scripts (text, segments, error, exception, delay), a
// hand-moved clock, recorded events and settings held in memory.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "settings/field/selected_model.h"
#include "settings/settings_copy.h"
#include "stt/transcription_manager.h"
#include "support/event_recorder.h"
#include "support/locked_settings.h"
#include "support/temp_home.h"

namespace wim_dax::text_rules {

// Declared in text_rules so that argument-dependent lookup can find it when whole vectors of
// segments are compared.
inline bool operator==(const TimedSegment& a, const TimedSegment& b) {
    return a.text == b.text && a.start_ms == b.start_ms && a.end_ms == b.end_ms;
}

}  // namespace wim_dax::text_rules

namespace wim_dax::stt::testing {

using namespace std::chrono_literals;

// Time moves only when someone sleeps or the test moves it. Sleeps may be held at a limit so
// that a test can stop a sleeping thread at a chosen moment.
class ManualClock : public ManagerClock {
public:
    // The wall time at offset zero. Both readings come from one offset, so after advance(1500ms)
    // now() is 1.5 s past the start and unix_ms() gives 1'700'000'001'500.
    static constexpr std::uint64_t kStartUnixMs = 1'700'000'000'000;

    TimePoint now() const override { return start_ + offset(); }
    std::optional<std::uint64_t> unix_ms() const override {
        return kStartUnixMs +
               static_cast<std::uint64_t>(
                   std::chrono::duration_cast<std::chrono::milliseconds>(offset()).count());
    }
    // Does not wait for real time: the sleeper itself moves the clock on by the duration and
    // returns. With the limit at 10 s and the clock at 8 s, a 2 s sleep passes, as 10 is not above
    // 10, while a 3 s sleep is held until the limit is raised.
    void sleep_for(std::chrono::nanoseconds duration) const override {
        std::unique_lock lock(mutex_);
        while (offset_ + duration > limit_) {
            // Set again on each pass, because run_until() clears it: a woken sleeper that is still
            // over the new limit reports itself held once more. The wait gives up the mutex, so
            // the test can move the limit meanwhile.
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock);
        }
        held_ = false;
        offset_ += duration;
        changed_.notify_all();
    }
    // Ignores the deadline and returns after at most about a millisecond of real time, so the
    // caller must loop and compare now() with its deadline itself. That is how time moved by
    // advance() comes to end the wait.
    void wait_until(std::condition_variable& ready, std::unique_lock<std::mutex>& lock,
                    TimePoint) const override {
        {
            // Taken while the caller's lock is held and given up before the wait, so a waiting
            // thread never blocks those that read or move the clock.
            std::lock_guard own(mutex_);
            waited_ = true;
            changed_.notify_all();
        }
        ready.wait_for(lock, 1ms);
    }
    // Waits until some thread waits on the clock (for a load, say), so that time moved by the
    // test counts against that wait.
    bool wait_for_waiter() {
        std::unique_lock lock(mutex_);
        // waited_ is never cleared, so after the first wait on this clock every later call returns
        // true at once. False means that ten real seconds went by without one.
        return changed_.wait_for(lock, 10s, [&] { return waited_; });
    }

    // Moves time whatever the limit is. A held sleeper wakes and checks again, but stays held,
    // since a later clock only takes its sleep further past the limit.
    void advance(std::chrono::nanoseconds step) {
        std::lock_guard lock(mutex_);
        offset_ += step;
        changed_.notify_all();
    }
    // Lets sleepers run until the clock reads `limit` after the start, and waits until one
    // is held there.
    bool run_until(std::chrono::nanoseconds limit) {
        // The limit counts from the start of the clock, not from its present reading: after
        // run_until(10s), another ten seconds need run_until(20s). Returns false if no sleeper is
        // held within ten real seconds, for instance when no thread sleeps at all.
        std::unique_lock lock(mutex_);
        limit_ = limit;
        // Cleared under the same lock that sets the limit, so a hold at the earlier limit cannot
        // be taken for one at the new limit.
        held_ = false;
        changed_.notify_all();
        return changed_.wait_for(lock, 10s, [&] { return held_; });
    }
    // With the limit at zero and the clock still at its start, the first sleep of any positive
    // length is held before time moves.
    void hold_at_start() { limit_ = std::chrono::nanoseconds(0); }
    // Holds no sleeper from now on, so that a watcher held at a limit can see a shutdown.
    void release() {
        std::lock_guard lock(mutex_);
        limit_ = kNoLimit;
        changed_.notify_all();
    }

private:
    // Far enough that no sleep reaches it, and half the range so that offset_ + duration cannot
    // overflow.
    static constexpr std::chrono::nanoseconds kNoLimit = std::chrono::nanoseconds::max() / 2;

    std::chrono::nanoseconds offset() const {
        // The mutex is not recursive, so methods that already hold it read offset_ directly
        // instead of calling this.
        std::lock_guard lock(mutex_);
        return offset_;
    }

    TimePoint start_ = std::chrono::steady_clock::now();
    // Mutable, like the state it guards, because the clock's interface is const while sleeping and
    // waiting change that state.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::chrono::nanoseconds offset_{0};
    mutable bool waited_ = false;
    std::chrono::nanoseconds limit_ = kNoLimit;
    mutable bool held_ = false;
};

// A one-way door a scripted engine can wait at.
class Gate {
public:
    // Nothing closes the gate again, so later callers of wait_open() pass straight through. A test
    // that needs a second stop needs a new Gate.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait_open() {
        std::unique_lock lock(mutex_);
        // Announced before waiting, so a test can call wait_entered(), know that the thread is
        // inside, act, and only then open the gate.
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Stays true once any thread has arrived, even after it has left. Returns false if none
    // arrives within the limit, which is real time.
    bool wait_entered(std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return entered_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool entered_ = false;
};

// What one engine call answers.
struct Script {
    std::string text = "scripted text";
    // No value means the engine reports no segments at all, which differs from reporting an empty
    // list.
    std::optional<std::vector<engines::TranscriptionSegment>> segments;
    std::optional<std::string> error;
    std::optional<std::string> exception;
    std::shared_ptr<Gate> gate;  // waited at before answering
};

// Holds only what the called kind of engine received: whisper is set for Whisper calls, language
// and use_itn for SenseVoice calls. Of the audio it keeps the length, not the samples.
struct EngineCall {
    std::size_t samples = 0;
    std::optional<engines::whisper::WhisperInferenceParams> whisper;
    std::optional<std::string> language;  // SenseVoice
    bool use_itn = false;
};

// What every scripted engine of one harness shares.
struct EngineScript {
    // Guards next and calls; the two counters are atomic and are read without it.
    std::mutex mutex;
    Script next;
    std::vector<EngineCall> calls;
    std::atomic<int> running{0};
    std::atomic<int> most_running{0};

    // The script stays in force for every later call until it is replaced. A call already waiting
    // at a gate took its copy earlier and still answers from the old one.
    void set(Script script) {
        std::lock_guard lock(mutex);
        next = std::move(script);
    }
    std::vector<EngineCall> recorded() {
        std::lock_guard lock(mutex);
        return calls;
    }

    // Records the call, waits at the gate if there is one, then answers. An exception goes before
    // an error, and an error before the text, so a script with all three set throws.
    EngineResult answer(EngineCall call) {
        Script script;
        {
            // Held only to record the call and copy the script. If it were kept across the gate,
            // set() and recorded() would block for as long as a test holds the engine there.
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
            script = next;
        }
        const int now_running = ++running;
        int most = most_running;
        // Raises the maximum without a lock: a failed exchange reloads most, and the loop ends
        // once another thread has stored as much or more. Two overlapping calls leave 2 here,
        // while calls strictly in turn leave 1.
        while (now_running > most && !most_running.compare_exchange_weak(most, now_running)) {
        }
        // Takes the call off the running count however answer() ends, including by the scripted
        // exception.
        struct Leave {
            std::atomic<int>& running;
            ~Leave() { --running; }
        } leave{running};
        if (script.gate) {
            script.gate->wait_open();
        }
        if (script.exception) {
            throw std::runtime_error(*script.exception);
        }
        if (script.error) {
            return std::unexpected(engines::EngineError::inference(*script.error));
        }
        return engines::TranscriptionResult{.text = script.text, .segments = script.segments};
    }
};

class ScriptedWhisper : public WhisperRunner {
public:
    explicit ScriptedWhisper(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}
    EngineResult transcribe(std::span<const float> samples,
                            const engines::whisper::WhisperInferenceParams& params) override {
        return script_->answer({.samples = samples.size(), .whisper = params});
    }

private:
    std::shared_ptr<EngineScript> script_;
};

class ScriptedSenseVoice : public SenseVoiceRunner {
public:
    explicit ScriptedSenseVoice(std::shared_ptr<EngineScript> script)
        : script_(std::move(script)) {}
    EngineResult transcribe(std::span<const float> samples, std::string_view language,
                            bool use_itn) override {
        // The language is copied into a string because the record outlives the view passed in.
        return script_->answer(
            {.samples = samples.size(), .language = std::string(language), .use_itn = use_itn});
    }

private:
    std::shared_ptr<EngineScript> script_;
};

class ScriptedSamples : public SampleRunner {
public:
    explicit ScriptedSamples(std::shared_ptr<EngineScript> script) : script_(std::move(script)) {}
    EngineResult transcribe(std::span<const float> samples) override {
        return script_->answer({.samples = samples.size()});
    }

private:
    std::shared_ptr<EngineScript> script_;
};

struct LoadAttempt {
    std::filesystem::path path;
    std::optional<engines::whisper::WhisperLoadParams> whisper;
};

// Builds scripted engines; loads may fail with scripted texts, throw or wait at a gate.
class ScriptedLoader : public EngineLoader {
public:
    // One script for every runner this loader makes, so a scripted answer and the recorded calls
    // carry over when a model is reloaded or another is chosen.
    std::shared_ptr<EngineScript> engines = std::make_shared<EngineScript>();
    // With one text in the list the first load fails and the second succeeds; an empty list lets
    // every load through.
    std::vector<std::string> load_errors;  // taken one per load, in order
    std::optional<std::string> load_exception;
    std::shared_ptr<Gate> load_gate;
    // Moves this clock by the delay during each load.
    std::shared_ptr<ManualClock> clock;
    std::chrono::milliseconds load_delay{0};

    std::vector<LoadAttempt> attempts() {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

    LoadResult<WhisperRunner> load_whisper(
        const std::filesystem::path& path,
        const engines::whisper::WhisperLoadParams& params) override {
        return load<WhisperRunner, ScriptedWhisper>({path, params});
    }
    LoadResult<SenseVoiceRunner> load_sense_voice(const std::filesystem::path& path) override {
        return load<SenseVoiceRunner, ScriptedSenseVoice>({path, std::nullopt});
    }
    LoadResult<SampleRunner> load_sample_engine(models::EngineType,
                                                const std::filesystem::path& path) override {
        // The engine type is not recorded; the attempt shows only the path.
        return load<SampleRunner, ScriptedSamples>({path, std::nullopt});
    }

private:
    // Every kind of load takes this path: record the attempt and take its error, wait at the gate,
    // move the clock, then throw, fail or return a runner. The wait is outside the lock, so
    // attempts() already shows a load that is still held at the gate.
    template <typename Runner, typename Scripted>
    LoadResult<Runner> load(LoadAttempt attempt) {
        std::optional<std::string> error;
        {
            std::lock_guard lock(mutex_);
            attempts_.push_back(std::move(attempt));
            if (!load_errors.empty()) {
                error = load_errors.front();
                // Taken out before the gate and the exception, so a load that throws has used up
                // its error text as well.
                load_errors.erase(load_errors.begin());
            }
        }
        if (load_gate) {
            load_gate->wait_open();
        }
        if (clock && load_delay.count() > 0) {
            // The delay passes only on the manual clock: a load with 250 ms set looks that long to
            // the manager but takes no such real time.
            clock->advance(load_delay);
        }
        if (load_exception) {
            // Unlike the error texts this is not used up: loads go on throwing until the test
            // clears it.
            throw std::runtime_error(*load_exception);
        }
        if (error) {
            return std::unexpected(engines::EngineError::other(*error));
        }
        return std::make_unique<Scripted>(engines);
    }

    std::mutex mutex_;
    std::vector<LoadAttempt> attempts_;
};

class ScriptedAppleSpeech : public AppleSpeechRecognizer {
public:
    // Atomic so that a test can switch availability while another thread asks for it; the mutex
    // guards only the answer and the languages.
    std::atomic<bool> is_available{true};
    std::mutex mutex;
    std::expected<AppleSpeechTranscript, std::string> answer =
        AppleSpeechTranscript{.text = "apple text", .segments = {{"apple", 0, 400}}};
    std::vector<std::optional<std::string>> languages;

    bool available() override { return is_available; }
    std::expected<AppleSpeechTranscript, std::string> transcribe(
        bool, std::span<const float>, const std::optional<std::string>& language) override {
        std::lock_guard lock(mutex);
        // A call without a language is recorded too, as an empty optional, so the list has one
        // entry per call.
        languages.push_back(language);
        return answer;
    }
};

class TableLookup : public ModelLookup {
public:
    explicit TableLookup(std::filesystem::path dir) : dir_(std::move(dir)) {}

    void put(models::ModelInfo model) {
        std::lock_guard lock(mutex_);
        // std::move here is only a cast, so model.id is still intact when the key is looked up;
        // the move itself comes after. A model with the same id is replaced, which is how a test
        // changes an entry.
        models_[model.id] = std::move(model);
    }
    std::optional<models::ModelInfo> get_model_info(std::string_view id) const override {
        std::lock_guard lock(mutex_);
        const auto found = models_.find(std::string(id));
        if (found == models_.end()) {
            return std::nullopt;
        }
        // Returned as a copy, so the caller's record stays valid if put() replaces the entry
        // afterwards.
        return found->second;
    }
    std::filesystem::path models_dir() const override { return dir_; }
    std::expected<std::optional<std::filesystem::path>, std::string> is_model_directory_complete(
        std::string_view) const override {
        return directory_answer;
    }

    // Given for every id. The default is a success that holds no path; an error is the outer level
    // of the type, a missing path the inner one.
    std::expected<std::optional<std::filesystem::path>, std::string> directory_answer =
        std::optional<std::filesystem::path>();

private:
    std::filesystem::path dir_;
    mutable std::mutex mutex_;
    std::map<std::string, models::ModelInfo> models_;
};

inline void write_file(const std::filesystem::path& path, std::string_view text = "model") {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the text has been
    // handed to the file before the function returns. An existing file is overwritten.
    std::ofstream(path, std::ios::binary) << text;
}

inline SharedSamples samples_of(std::size_t count, float value = 0.1f) {
    return std::make_shared<const std::vector<float>>(count, value);
}

struct ManagerHarness {
    ManagerHarness() {
        lookup = std::make_shared<TableLookup>(home.root() / "models");
        settings::field::selected_model(settings) = "whisper-small";
        add_file_model("whisper-small", "Whisper Small", models::EngineType::Whisper);
        add_file_model("whisper-base", "Whisper Base", models::EngineType::Whisper);
        add_file_model("parakeet", "Parakeet", models::EngineType::Parakeet, true);
        add_file_model("sense-voice", "SenseVoice", models::EngineType::SenseVoice, true);
        // Has no filename and nothing in the models folder, unlike the models added above.
        lookup->put({.id = "apple",
                     .name = "Apple Speech",
                     .engine_type = models::EngineType::AppleSpeech});
        // The loader moves the same clock the manager reads; otherwise a load delay would not show
        // in the manager's time.
        loader->clock = clock;
    }

    // A downloaded model whose file or folder is in the models folder.
    void add_file_model(const std::string& id, const std::string& name, models::EngineType type,
                        bool directory = false) {
        // A folder is named by the bare id, as "parakeet", and a file gets an extension, as
        // "whisper-base.bin".
        const std::string filename = directory ? id : id + ".bin";
        if (directory) {
            std::filesystem::create_directories(lookup->models_dir() / filename);
        } else {
            write_file(lookup->models_dir() / filename);
        }
        lookup->put({.id = id,
                     .name = name,
                     .filename = filename,
                     .is_downloaded = true,
                     .is_directory = directory,
                     .engine_type = type});
    }

    TranscriptionManagerOptions options() {
        return {.events = &events,
                .models = lookup,
                .get_settings = test::locked_reader(settings_mutex, settings),
                .emits_events = true,
                .engine_loader = loader,
                .apple_speech = apple,
                .clock = clock,
                .idle_sleep = [](std::chrono::milliseconds step) {
                    // Idle steps sleep in real time, apart from the manual clock, so holding or
                    // advancing that clock neither stops nor shortens them.
                    std::this_thread::sleep_for(step);
                }};
    }

    TranscriptionManager& manager() {
        // Made on the first call, so a test can arrange models, scripts and settings before the
        // manager sees them. Later calls return the same manager.
        if (!made) {
            made.emplace(*TranscriptionManager::create(options()));
        }
        return *made;
    }

    void change(const std::function<void(settings::AppSettings&)>& edit) {
        std::lock_guard lock(settings_mutex);
        edit(settings);
    }
    settings::SettingsCopy current() {
        std::lock_guard lock(settings_mutex);
        return settings::SettingsCopy(settings);
    }

    // The "model-state-changed" payloads as event type and model id.
    std::vector<std::string> model_events() const {
        std::vector<std::string> seen;
        // Each entry is the payload's event_type alone.
        for (const auto& payload : events.payloads("model-state-changed")) {
            seen.push_back(payload["event_type"].get<std::string>());
        }
        return seen;
    }

    test::TempHome home;
    test::EventRecorder events;
    std::shared_ptr<TableLookup> lookup;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedLoader> loader = std::make_shared<ScriptedLoader>();
    std::shared_ptr<ScriptedAppleSpeech> apple = std::make_shared<ScriptedAppleSpeech>();
    std::mutex settings_mutex;
    // Must stay above settings, which refers into it: members are initialised in the order they
    // are declared.
    settings::SettingsCopy settings_copy;
    // The record the manager reads, set directly before it runs and through change() after.
    settings::AppSettings& settings = *settings_copy;
    // Declared last so that it is destroyed first, while the event recorder, the settings and
    // their mutex that the manager may still use are alive.
    std::optional<TranscriptionManager> made;
};

}  // namespace wim_dax::stt::testing
