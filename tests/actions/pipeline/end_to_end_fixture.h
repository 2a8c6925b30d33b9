#pragma once

// A dictation from a key press to the delivered text: the real coordinator thread and action
// map over the pipeline harness' dictation app, whose stop spawns the pipeline on the task
// runtime's blocking pool as the running application does, and the recorded voice of the
// pocketsphinx test data as what the recorder hears.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/pipeline/pipeline_fixture.h"
#include "coordinator/coordinator_thread.h"

namespace wim_dax::actions::pipeline::test {

using Clock = std::chrono::steady_clock;

// 16 kHz mono signed 16-bit samples as floats; empty when the file cannot be read.
std::vector<float> read_pcm16(const std::filesystem::path& path);

// «go forward ten meters», spoken by a person.
inline const std::filesystem::path kGoForwardRecording =
    "/usr/share/pocketsphinx/test/data/goforward.raw";
inline constexpr std::string_view kGoForwardText = "go forward ten meters";

// The key strokes of a harness' recording synthesis, each with what the clipboard held when
// it was sent and when that was.
class KeyWitness {
public:
    struct Stroke {
        std::string step;  // as the recording synthesis names it
        std::optional<std::string> clipboard;
        Clock::time_point at;
    };

    // Puts itself between the harness' text output and its recording synthesis.
    explicit KeyWitness(text_output::test::HeadlessOutput& out);

    std::vector<Stroke> strokes() const;
    // Waits for a stroke whose step starts with `prefix` after the first `skip` such strokes.
    std::optional<Stroke> wait_for(std::string_view prefix, std::size_t skip,
                                   std::chrono::milliseconds timeout) const;

    struct Log {
        mutable std::mutex mutex;
        mutable std::condition_variable changed;
        std::vector<Stroke> strokes;
    };

private:
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

// Stands between the runs and the real coordinator: counts the completions it passes on.
class CompletionCounter final : public actions::TranscriptionCoordinator {
public:
    explicit CompletionCounter(std::shared_ptr<actions::TranscriptionCoordinator> coordinator)
        : coordinator_(std::move(coordinator)) {}

    void send_input(std::string_view binding_id, std::string_view shortcut, bool pressed,
                    bool push_to_talk) override {
        coordinator_->send_input(binding_id, shortcut, pressed, push_to_talk);
    }
    std::expected<void, std::string> notify_cancelled(bool recording_was_active) override {
        return coordinator_->notify_cancelled(recording_was_active);
    }
    void notify_processing_finished() override;

    int finished() const;
    // Waits until `count` runs have ended.
    bool wait_finished(int count, std::chrono::milliseconds timeout) const;

private:
    std::shared_ptr<actions::TranscriptionCoordinator> coordinator_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int finished_ = 0;
};

class EndToEndHarness {
public:
    // The pocketsphinx recogniser behind the system speech bridge, American English, pasting
    // with Control+V; every recording holds the recorded voice.
    EndToEndHarness();

    // Makes a ggml Whisper file in the models folder the dictation model.
    void use_whisper_model(const std::filesystem::path& model_file);

    // A push-to-talk press or release of the `transcribe` binding. A press comes no sooner
    // after the one before than a person's would: closer ones are taken for key bounce.
    void press();
    void release() { input->send_input("transcribe", kShortcut, false, true); }
    // Waits until `count` recordings have started.
    bool wait_recording_started(std::size_t count, std::chrono::milliseconds timeout) const;
    // The `nth` dictation (counting from 1): a press, its recording, the release, the end of
    // its run and of the main thread's tasks. When it was released; none when the recording
    // did not start or the run did not end in time.
    std::optional<Clock::time_point> push_to_talk(int nth);

    static constexpr std::string_view kShortcut = "ctrl+space";

    PipelineHarness h{Engines::Real};
    KeyWitness witness{h.out};
    std::vector<float> recording = read_pcm16(kGoForwardRecording);
    std::shared_ptr<CompletionCounter> input;

private:
    std::optional<Clock::time_point> last_press_;
};

}  // namespace wim_dax::actions::pipeline::test
