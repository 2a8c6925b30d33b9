#pragma once

// The coordinator thread's state machine: one message at a time decides, from the stage,
// whether a dictation starts, stops or the message is dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "actions/dictation/action_map.h"

namespace wim_dax::coordinator {

struct CoordinatorPress {
    std::string binding_id;
    std::string shortcut;
    bool is_pressed = false;
    bool push_to_talk = false;
};
struct CoordinatorCancel {};
struct CoordinatorProcessingFinished {};

using CoordinatorInput =
    std::variant<CoordinatorPress, CoordinatorCancel, CoordinatorProcessingFinished>;

enum class StageKind { Idle, Recording, Processing };

struct CoordinatorStage {
    StageKind kind = StageKind::Idle;
    std::string binding_id;  // the binding whose start began the recording
    bool operator==(const CoordinatorStage&) const = default;
};

using ActionLookup = std::function<std::shared_ptr<const actions::dictation::ShortcutAction>(
    std::string_view binding_id)>;
using MonotonicNow = std::function<std::chrono::steady_clock::time_point()>;

struct CoordinatorOptions {
    std::shared_ptr<const actions::dictation::DictationApp> app;
    // ACTION_MAP unless a test gives its own.
    ActionLookup find_action = actions::dictation::find_action;
    MonotonicNow now = std::chrono::steady_clock::now;
};

// Presses closer than this to the last accepted one, with no release between them, are key
// bounce or one press reported twice. A press after a release is always a new tap.
inline constexpr std::chrono::milliseconds kDebounceInterval{30};

class CoordinatorLoop {
public:
    explicit CoordinatorLoop(CoordinatorOptions options) : options_(std::move(options)) {}

    void handle(const CoordinatorInput& input);
    const CoordinatorStage& stage() const { return stage_; }

private:
    void handle_press(const CoordinatorPress& press);
    void handle_release(const CoordinatorPress& press);
    void handle_finished();
    bool bounced(const CoordinatorPress& press);
    void defer(const CoordinatorPress& press);
    void start(const CoordinatorPress& press);
    void stop(const CoordinatorPress& press);
    bool recording_of(std::string_view binding_id) const;
    // The binding's action; none (warned) when ACTION_MAP has no such binding.
    std::shared_ptr<const actions::dictation::ShortcutAction> action_for(
        std::string_view binding_id) const;

    // A toggle press while the last dictation is still processed: the dictation it starts once
    // that one is done, and whether a later press already asked to stop it.
    struct DeferredStart {
        CoordinatorPress press;
        bool stop = false;
    };

    CoordinatorOptions options_;
    CoordinatorStage stage_;
    std::optional<std::chrono::steady_clock::time_point> last_press_;
    bool released_since_press_ = false;
    std::optional<DeferredStart> deferred_;
};

}  // namespace wim_dax::coordinator
