#pragma once

// Test doubles for the selection code: a front application whose answers are scripted, a
// target application that copies its selection on Control+C, a clipboard that can lose its
// change count or refuse writes, and a speech manager that records what it was asked.

#include <sys/types.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/dictation/dictation_layers.h"
#include "actions/selection/selection_capture.h"
#include "actions/selection/tts_manager.h"
#include "platform/clipboard/clipboard.h"
#include "platform/input_synthesis/recording_input_synthesis.h"

namespace wim_dax::actions::selection::test_support {

// Answers the scripted pids in turn; the last one repeats.
class ScriptedFrontApp final : public dictation::FrontApplication {
public:
    explicit ScriptedFrontApp(std::vector<std::optional<pid_t>> pids) : pids_(std::move(pids)) {}
    std::expected<dictation::ActiveAppContext, std::string> frontmost_app_context() override;
    std::optional<pid_t> frontmost_app_pid() override;

private:
    std::mutex mutex_;
    std::vector<std::optional<pid_t>> pids_;
    std::size_t next_ = 0;
};

class ScriptedClipboard final : public clipboard::Clipboard {
public:
    clipboard::HeadlessClipboard inner;
    bool count_known = true;
    std::optional<std::string> write_error;
    // The highlighted text; the desktop keeps none unless `primary_kept`.
    std::optional<std::string> primary;
    bool primary_kept = true;

    std::expected<std::optional<std::string>, std::string> read_text() override {
        return inner.read_text();
    }
    std::expected<void, std::string> write_text(std::string_view text) override;
    std::expected<clipboard::ClipboardContents, std::string> read_all() override {
        return inner.read_all();
    }
    std::expected<void, std::string> write_all(const clipboard::ClipboardContents& c) override;
    void mark_transient() override { inner.mark_transient(); }
    std::optional<std::uint64_t> change_count() override;
    std::expected<std::optional<std::string>, std::string> read_primary_text() override {
        if (!primary_kept)
            return clipboard::Clipboard::read_primary_text();
        return primary;
    }
};

// The front application is `app_id`.
class NamedFrontApp final : public dictation::FrontApplication {
public:
    explicit NamedFrontApp(std::string app_id) : app_id_(std::move(app_id)) {}
    std::expected<dictation::ActiveAppContext, std::string> frontmost_app_context() override {
        return dictation::ActiveAppContext{app_id_, app_id_};
    }
    std::optional<pid_t> frontmost_app_pid() override { return std::nullopt; }

private:
    std::string app_id_;
};

// The application under the keys: Control+C puts its selection on the clipboard as another
// program would; without a selection the copy changes nothing.
class CopyingApp final : public input_synthesis::InputSynthesis {
public:
    CopyingApp(std::shared_ptr<ScriptedClipboard> board) : board_(std::move(board)) {}

    input_synthesis::RecordingInputSynthesis keys;
    std::optional<std::string> selection;

    std::expected<void, std::string> press(input_synthesis::Key key) override;
    std::expected<void, std::string> release(input_synthesis::Key key) override;
    std::expected<void, std::string> click(input_synthesis::Key key) override;
    std::expected<void, std::string> type_text(std::string_view text) override {
        return keys.type_text(text);
    }
    std::optional<input_synthesis::PointerPosition> pointer_position() override {
        return std::nullopt;
    }
    std::optional<input_synthesis::HeldKeys> held_keys() override { return keys.held_keys(); }

private:
    std::shared_ptr<ScriptedClipboard> board_;
    bool control_down_ = false;
};

// A clipboard holding `text` from another program, and a copying application over it.
struct CaptureDesk {
    CaptureDesk();
    std::shared_ptr<ScriptedClipboard> board = std::make_shared<ScriptedClipboard>();
    CopyingApp* app = nullptr;  // owned by `services.input`
    CaptureServices services;
    void clipboard_from_outside(clipboard::ClipboardContents contents);
};

clipboard::ClipboardContents text_contents(std::string text);

class FakeTts final : public TtsManager {
public:
    struct Spoken {
        TtsSpeakRequest request;
        std::string thread;
    };
    std::optional<std::string> speak_error;
    std::optional<RememberedOutput> remembered;

    std::expected<void, std::string> speak(const TtsSpeakRequest& request,
                                           std::string_view thread_name) override;
    std::optional<RememberedOutput> last_output() override;
    void remember_last_output(std::string text, std::optional<std::string> locale) override;
    std::vector<Spoken> spoken() const;

private:
    mutable std::mutex mutex_;
    std::vector<Spoken> spoken_;
};

}  // namespace wim_dax::actions::selection::test_support
