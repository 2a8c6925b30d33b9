/*
 * Wires a TextOutputServices to in-process objects and keeps a second handle on them, so a test
 * sets conditions and reads results through the very objects the tested code uses. Key strokes
 * take one more hop: the input state asks a factory for a synthesiser it will own and gets a
 * Forward, which passes each call to the shared recorder. The sleep service calls back into
 * HeadlessOutput, which must therefore outlive whatever uses the services.
 */
#pragma once

// Headless text output: a clipboard of the process, recorded key strokes, a front
// application of the test's choice and recorded waits.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "actions/dictation/processing_completion.h"
#include "actions/text_output/deliver_text.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/recording_input_synthesis.h"

namespace wim_dax::actions::text_output::test {

// Counts the ends of processing it is told of.
class CountingCoordinator final : public actions::TranscriptionCoordinator {
public:
    void send_input(std::string_view, std::string_view, bool, bool) override {}
    std::expected<void, std::string> notify_cancelled(bool) override { return {}; }
    void notify_processing_finished() override { ++finished; }
    // Atomic, so that an end told from another thread can be counted while the test reads.
    std::atomic<int> finished{0};
};

// Bundle id and pid are set independently: an empty bundle_id turns the context into an error,
// while pid is reported as it stands, none included. Both are unset at first.
class FakeFrontApp final : public dictation::FrontApplication {
public:
    std::expected<dictation::ActiveAppContext, std::string> frontmost_app_context() override {
        if (bundle_id.empty())
            return std::unexpected(std::string("no front application"));
        return dictation::ActiveAppContext{.bundle_id = bundle_id, .localized_name = "App"};
    }
    std::optional<pid_t> frontmost_app_pid() override { return pid; }

    std::string bundle_id;
    std::optional<pid_t> pid;
};

// The mutex member rules out copying and moving, and the sleep callback depends on that because it
// captures this.
struct HeadlessOutput {
    HeadlessOutput() {
        services.clipboard = clipboard;
        services.front_app = front_app;
        // The factory holds its own share of the recorder, so the recorder lives at least as long
        // as the factory does.
        services.input = std::make_shared<input_synthesis::InputSynthesisState>(
            [keys = keys]()
                -> std::expected<std::unique_ptr<input_synthesis::InputSynthesis>, std::string> {
                // The state owns what the factory makes; the recorder forwards to `keys`.
                return std::make_unique<Forward>(keys);
            });
        // Returns at once, so a test does not spend the delays it records.
        services.sleep = [this](std::chrono::milliseconds wait) {
            std::lock_guard lock(mutex);
            sleeps.push_back(wait);
        };
    }

    // Copies under the lock, as a wait may be added meanwhile.
    std::vector<std::chrono::milliseconds> recorded_sleeps() {
        std::lock_guard lock(mutex);
        return sleeps;
    }

    // What the factory gives away as a unique_ptr. It owns no strokes itself, so they stay
    // readable through `keys` even after the input state has dropped it.
    class Forward final : public input_synthesis::InputSynthesis {
    public:
        explicit Forward(std::shared_ptr<input_synthesis::RecordingInputSynthesis> to)
            : to_(std::move(to)) {}
        std::expected<void, std::string> press(input_synthesis::Key key) override {
            return to_->press(key);
        }
        std::expected<void, std::string> release(input_synthesis::Key key) override {
            return to_->release(key);
        }
        std::expected<void, std::string> click(input_synthesis::Key key) override {
            return to_->click(key);
        }
        std::expected<void, std::string> type_text(std::string_view text) override {
            return to_->type_text(text);
        }
        std::optional<input_synthesis::PointerPosition> pointer_position() override {
            return to_->pointer_position();
        }
        std::optional<input_synthesis::HeldKeys> held_keys() override { return to_->held_keys(); }

    private:
        std::shared_ptr<input_synthesis::RecordingInputSynthesis> to_;
    };

    // These initialisers run before the constructor body, which copies the pointers into
    // `services`.
    std::shared_ptr<clipboard::HeadlessClipboard> clipboard =
        std::make_shared<clipboard::HeadlessClipboard>();
    std::shared_ptr<input_synthesis::RecordingInputSynthesis> keys =
        std::make_shared<input_synthesis::RecordingInputSynthesis>();
    std::shared_ptr<FakeFrontApp> front_app = std::make_shared<FakeFrontApp>();
    TextOutputServices services;
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace wim_dax::actions::text_output::test
