/*
 * Runs a thread that reads keyboard input from a backend, passes it through the tap state and
 * sends the resulting events to the listener's owner. The same thread installs the grabs for the
 * blocking set and installs them again whenever the set changes. Creation waits until the thread
 * has opened its input or failed. Destruction clears a shared flag, wakes the source and joins the
 * thread.
 */
#include "shortcut/tolva_keys/keyboard_listener.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "shortcut/tolva_keys/tap_state.h"

namespace wim_dax::shortcut::tolva_keys {
namespace {

using namespace std::chrono_literals;
using platform::keyboard::KeyInputSource;

constexpr std::string_view kLogTarget = "tolva_keys";

// What the creator and the tap thread share.
struct Shared {
    std::atomic<bool> running{true};
    // Starts true, so hotkeys already in the set are grabbed on the first pass of the loop.
    std::atomic<bool> grabs_stale{true};
    // Guards the pointer below: run_tap clears it under this mutex before the source is destroyed,
    // so wake cannot reach a source that is gone.
    std::mutex source_mutex;
    KeyInputSource* source = nullptr;  // while the tap thread has one open

    void wake() {
        std::lock_guard lock(source_mutex);
        if (source != nullptr) {
            source->wake();
        }
    }
};

using Startup = std::expected<void, std::string>;

// A hotkey is refused when any of the presses it needs held back is.
void apply_grabs(KeyInputSource& source, BlockingSet& blocking) {
    // Filled in by hotkeys() and handed back to mark_applied, so that callers waiting on a version
    // learn which state of the set the grabs reflect.
    std::uint64_t version = 0;
    const auto hotkeys = blocking.hotkeys(version);
    const auto refused = source.set_grabs(grabs_for(hotkeys));
    std::map<Hotkey, platform::keyboard::ShortcutRefusal> refused_hotkeys;
    for (const Hotkey& hotkey : hotkeys) {
        // Refusals come back per grab, so each hotkey's own grabs are worked out again to trace
        // them to it. If a hotkey needs two grabs and only the second is refused, the whole hotkey
        // counts as refused for that reason.
        for (const auto& grab : grabs_for({hotkey})) {
            const auto found = std::find_if(refused.begin(), refused.end(),
                                            [&](const auto& r) { return r.grab == grab; });
            if (found != refused.end()) {
                refused_hotkeys.emplace(hotkey, found->refusal);
                // The first refused grab supplies the reason; later ones are not looked at.
                break;
            }
        }
    }
    blocking.mark_applied(version, std::move(refused_hotkeys));
}

void read_input(KeyInputSource& source, const std::shared_ptr<BlockingSet>& blocking,
                Shared& shared, const threads::Sender<KeyboardEvent>& events) {
    TapState tap(blocking);
    while (shared.running.load()) {
        // The flag is cleared before the set is read. A change that arrives during apply_grabs
        // sets it again and gets another pass, whereas clearing it afterwards could lose that
        // change.
        if (blocking && shared.grabs_stale.exchange(false)) {
            apply_grabs(source, *blocking);
        }
        // The time limit makes the loop look at running and grabs_stale again even when nobody
        // types.
        auto input = source.next(100ms);
        if (!input) {
            log::warn(kLogTarget, "Keyboard input ended: {}", input.error());
            return;
        }
        // The wait ended without input, which is not an error.
        if (!*input) {
            continue;
        }
        const TapOutcome outcome = tap.handle(**input);
        if (outcome.event) {
            (void)events.send(*outcome.event);
        }
        // Without a value here the source is waiting for no decision on this input, so none is
        // given.
        if (outcome.consume) {
            source.decide(*outcome.consume, outcome.modifier_only);
        }
    }
}

void run_tap(std::shared_ptr<platform::keyboard::KeyInputBackend> backend,
             std::shared_ptr<BlockingSet> blocking, std::shared_ptr<Shared> shared,
             threads::Sender<KeyboardEvent> events, threads::Sender<Startup> startup) {
    auto source = backend->open();
    // The failure goes to create through the startup channel, since this thread has no other way
    // to return it.
    if (!source) {
        (void)startup.send(std::unexpected(source.error()));
        return;
    }
    {
        std::lock_guard lock(shared->source_mutex);
        shared->source = source->get();
    }
    if (blocking) {
        // Following begins before startup is reported, so a hotkey inserted after create returns
        // already triggers this callback. The flag is set before the wake, so the loop finds it
        // when it comes round. Capturing shared by value keeps it alive as long as the callback.
        blocking->follow([shared] {
            shared->grabs_stale = true;
            shared->wake();
        });
    }
    (void)startup.send(Startup{});
    read_input(**source, blocking, *shared, events);
    if (blocking) {
        blocking->unfollow();
    }
    // Declared after source, so the lock is released before the source is destroyed, with the
    // pointer already null.
    std::lock_guard lock(shared->source_mutex);
    shared->source = nullptr;
}

}  // namespace

struct KeyboardListener::Impl {
    threads::Receiver<KeyboardEvent> events;
    std::shared_ptr<Shared> shared;
    threads::Thread thread;

    ~Impl() {
        // Cleared before the wake, so that the loop sees the stop request when it next tests
        // running.
        shared->running = false;
        shared->wake();
        if (thread.joinable()) {
            thread.join();
        }
    }
};

std::expected<KeyboardListener, HotkeyError> KeyboardListener::create(
    std::shared_ptr<BlockingSet> blocking,
    std::shared_ptr<platform::keyboard::KeyInputBackend> backend) {
    // Checked before any thread exists, so this failure needs no cleanup.
    if (!backend->global_input_possible()) {
        return std::unexpected(HotkeyError::accessibility_not_granted());
    }
    auto [event_sender, event_receiver] = threads::make_channel<KeyboardEvent>();
    auto [startup_sender, startup_receiver] = threads::make_channel<Startup>();
    auto shared = std::make_shared<Shared>();
    auto thread = threads::spawn({}, [backend, blocking, shared, events = std::move(event_sender),
                                      startup = std::move(startup_sender)]() mutable {
        run_tap(std::move(backend), std::move(blocking), std::move(shared), std::move(events),
                std::move(startup));
    });
    if (!thread) {
        return std::unexpected(HotkeyError::event_tap_creation(thread.error()));
    }
    // Blocks until the thread reports or ends. An empty result means the channel closed without a
    // report; a report may itself carry the backend's error.
    const auto started = startup_receiver.recv();
    if (!started) {
        thread->join();
        return std::unexpected(
            HotkeyError::event_tap_creation("Event tap thread terminated unexpectedly"));
    }
    if (!*started) {
        thread->join();  // it ends right after its report
        return std::unexpected(HotkeyError::event_tap_creation(started->error()));
    }
    // Built only after startup has succeeded, because the destructor of Impl uses shared without a
    // null check.
    auto impl = std::make_unique<Impl>();
    impl->events = std::move(event_receiver);
    impl->shared = std::move(shared);
    impl->thread = std::move(*thread);
    return KeyboardListener(std::move(impl));
}

KeyboardListener::KeyboardListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyboardListener::KeyboardListener(KeyboardListener&&) noexcept = default;
KeyboardListener& KeyboardListener::operator=(KeyboardListener&&) noexcept = default;
KeyboardListener::~KeyboardListener() = default;

std::optional<KeyboardEvent> KeyboardListener::try_recv() {
    auto event = impl_->events.try_recv();
    if (!event) {
        return std::nullopt;
    }
    return *event;
}

// Keeps the error, unlike try_recv, so the matching loop can go on after a timeout and stop when
// the channel is closed.
std::expected<KeyboardEvent, threads::RecvError> KeyboardListener::recv_timeout(
    std::chrono::milliseconds timeout) {
    return impl_->events.recv_timeout(timeout);
}

}  // namespace wim_dax::shortcut::tolva_keys
