/*
 * Runs global shortcuts on one thread that owns the X connection and does all grabbing, releasing
 * and event reading. Registering and unregistering from another thread queue a task, wake that
 * thread and block until the task has run or been dropped. Key events are matched by keycode and
 * modifiers against a registry, and the handler found there is called on the same thread. When the
 * X display cannot be used, the opening function hands out a headless service carrying the reason.
 */
#include "platform/x11/x11_shortcut_service.h"

#include <X11/XKBlib.h>

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/keyboard/headless_shortcut_service.h"
#include "platform/keyboard/key_input.h"
#include "platform/keyboard/shortcut_text.h"
#include "platform/log/log.h"
#include "platform/threads/thread.h"
#include "platform/x11/display.h"
#include "platform/x11/key_grabs.h"

namespace wim_dax::platform::x11 {
namespace {

using keyboard::KeyCombination;
using keyboard::ShortcutHandler;
using keyboard::ShortcutState;
using Result = std::expected<void, std::string>;
using Registration = std::expected<void, keyboard::ShortcutRefusal>;

constexpr std::string_view kLogTarget = "x11";
// Event states are reduced to these bits before comparing, so Lock, or NumLock on Mod2, does not
// stop a shortcut from matching.
constexpr unsigned int kCombinationModifiers =
    keyboard::kShiftMask | keyboard::kControlMask | keyboard::kMod1Mask | keyboard::kMod4Mask;

std::string no_desktop_text(const std::string& reason) {
    return "Global shortcuts need an X11 desktop: " + reason;
}

class X11ShortcutService final : public keyboard::GlobalShortcutService {
public:
    static std::expected<std::unique_ptr<X11ShortcutService>, std::string> start();
    ~X11ShortcutService() override;

    std::expected<KeyCombination, std::string> parse(std::string_view text) const override {
        return keyboard::parse_shortcut_text(text);
    }
    bool is_registered(const KeyCombination& combination) const override;
    Registration register_shortcut(const KeyCombination& combination,
                                   const keyboard::ShortcutLabel& label,
                                   ShortcutHandler handler) override;
    Result unregister_shortcut(const KeyCombination& combination) override;
    std::string text(const KeyCombination& combination) const override {
        return keyboard::shortcut_text(combination);
    }

private:
    struct Entry {
        ShortcutHandler handler;
        unsigned int keycode = 0;
        // True from the reported press to its release; it keeps auto-repeat from firing the
        // handler again.
        bool pressed = false;
    };

    explicit X11ShortcutService(XDisplay display) : display_(std::move(display)) {}
    void run();
    void handle(const XKeyEvent& event);
    template <typename R>
    R on_thread(std::function<R()> task);
    Registration grab(const KeyCombination& combination, ShortcutHandler handler);
    Result release(const KeyCombination& combination);

    XDisplay display_;
    WakeFd wake_;
    threads::Thread thread_;
    // Lets on_thread recognise calls made from within a handler. It is set before start() hands
    // out the service.
    std::thread::id thread_id_;

    // Guards tasks_, stopping_ and ended_, so that a task is either queued while the loop can
    // still take it or refused.
    std::mutex tasks_mutex_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    bool ended_ = false;

    // Needed because is_registered reads the registry on the caller's thread while the X thread
    // changes it.
    mutable std::mutex registry_mutex_;
    std::map<KeyCombination, Entry> registry_;
};

std::expected<std::unique_ptr<X11ShortcutService>, std::string> X11ShortcutService::start() {
    auto display = XDisplay::open();
    if (!display) {
        return std::unexpected(display.error());
    }
    Bool supported = False;
    // Without this a held key sends a release and a press for each repeat, which handle() would
    // report as real ones.
    XkbSetDetectableAutoRepeat(display->get(), True, &supported);
    if (!supported) {
        log::warn(kLogTarget, "The X server cannot report auto-repeat apart from real presses");
    }
    // The service lives on the heap before the thread starts, because the thread keeps a raw
    // pointer to it.
    std::unique_ptr<X11ShortcutService> service(new X11ShortcutService(std::move(*display)));
    std::promise<std::thread::id> started;
    auto thread = threads::spawn({.name = "global-shortcuts"}, [raw = service.get(), &started] {
        started.set_value(std::this_thread::get_id());
        raw->run();
    });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    service->thread_id_ = started.get_future().get();
    service->thread_ = std::move(*thread);
    return service;
}

X11ShortcutService::~X11ShortcutService() {
    {
        std::lock_guard lock(tasks_mutex_);
        stopping_ = true;
    }
    // The flag is set first, so the loop finds it when the wake-up ends its wait.
    wake_.wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void X11ShortcutService::run() {
    ::Display* display = display_.get();
    for (;;) {
        std::deque<std::packaged_task<void()>> tasks;
        {
            std::lock_guard lock(tasks_mutex_);
            if (stopping_) {
                break;
            }
            // Taking the whole queue lets the tasks run without the lock, so other threads can
            // queue more meanwhile.
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) {
            task();
        }
        // Xlib may already have read events into its own queue, where waiting on the connection
        // would not notice them, so the queue is emptied before each wait.
        while (!display_.connection_lost() && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                handle(event.xkey);
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
            }
        }
        if (display_.connection_lost()) {
            break;
        }
        display_.wait_for_input(wake_.fd(), std::chrono::milliseconds(500));
        // Draining comes before the next look at the queue. A task is queued before its wake-up is
        // sent, so a wake-up cleared here has its task visible on the next round.
        wake_.drain();
    }
    {
        std::lock_guard lock(tasks_mutex_);
        // Set under the same lock that clears the queue: a later caller is refused instead of
        // waiting for a loop that is gone.
        ended_ = true;
        tasks_.clear();  // their callers see a broken promise
    }
    // Closed on this thread: Xlib leaves a broken connection locked to the thread that found
    // it broken, and closing it from another thread would wait forever.
    XDisplay closing = std::move(display_);
}

void X11ShortcutService::handle(const XKeyEvent& event) {
    ShortcutHandler handler;
    KeyCombination fired;
    ShortcutState state = ShortcutState::Pressed;
    {
        std::lock_guard lock(registry_mutex_);
        for (auto& [combination, entry] : registry_) {
            if (entry.keycode != event.keycode) {
                continue;
            }
            // The modifiers must match exactly: a registered Control+A does not fire on
            // Control+Shift+A.
            if (event.type == KeyPress && !entry.pressed &&
                (event.state & kCombinationModifiers) == combination.modifiers) {
                entry.pressed = true;
            } else if (event.type == KeyRelease && entry.pressed) {
                // Modifiers are not compared on release, since the user may let go of Control
                // before the key itself.
                entry.pressed = false;
                state = ShortcutState::Released;
            } else {
                continue;  // an auto-repeated press, or a release nobody pressed
            }
            handler = entry.handler;
            fired = combination;
            break;
        }
    }
    // The handler is a copy and runs without the registry lock, because it may register or
    // unregister shortcuts, which takes that lock and can erase the entry.
    if (handler) {
        handler(fired, state);
    }
}

template <typename R>
R X11ShortcutService::on_thread(std::function<R()> task) {
    const auto lost = [] {
        return R(
            std::unexpected(typename R::error_type{"the connection to the X display was lost"}));
    };
    // Queueing from the X thread would block the loop that has to run the task.
    if (std::this_thread::get_id() == thread_id_) {
        return task();
    }
    std::optional<R> result;
    // The task refers to this call's locals. They stay alive because done.get() returns only once
    // the task has run or been destroyed.
    std::packaged_task<void()> packaged([&] { result = task(); });
    auto done = packaged.get_future();
    {
        std::lock_guard lock(tasks_mutex_);
        if (ended_ || stopping_) {
            return lost();
        }
        tasks_.push_back(std::move(packaged));
    }
    wake_.wake();
    try {
        done.get();
        return *std::move(result);
    } catch (const std::future_error&) {
        // A packaged task destroyed before it ran breaks its promise, which arrives here as a
        // future_error.
        return lost();
    }
}

bool X11ShortcutService::is_registered(const KeyCombination& combination) const {
    std::lock_guard lock(registry_mutex_);
    return registry_.contains(combination);
}

Registration X11ShortcutService::register_shortcut(const KeyCombination& combination,
                                                   const keyboard::ShortcutLabel&,
                                                   ShortcutHandler handler) {
    return on_thread<Registration>([&] { return grab(combination, std::move(handler)); });
}

Result X11ShortcutService::unregister_shortcut(const KeyCombination& combination) {
    return on_thread<Result>([&] { return release(combination); });
}

Registration X11ShortcutService::grab(const KeyCombination& combination, ShortcutHandler handler) {
    ::Display* display = display_.get();
    const KeyCode keycode = XKeysymToKeycode(display, combination.keysym);
    // Zero means that no key produces this keysym under the current mapping.
    if (keycode == 0) {
        return std::unexpected(
            keyboard::ShortcutRefusal{"no key of this keyboard types '" + text(combination) + "'"});
    }
    if (auto grabbed = grab_key(display, keycode, combination.modifiers, GrabMode::Async);
        !grabbed) {
        return grabbed;
    }
    // The entry is written only after the server granted the grab, so a refused combination never
    // shows as registered. Registering a combination again replaces its handler and clears its
    // pressed state.
    std::lock_guard lock(registry_mutex_);
    registry_[combination] = Entry{std::move(handler), keycode};
    return {};
}

Result X11ShortcutService::release(const KeyCombination& combination) {
    std::lock_guard lock(registry_mutex_);
    const auto found = registry_.find(combination);
    if (found == registry_.end()) {
        // Releasing a combination that is not registered counts as success.
        return {};
    }
    // Uses the keycode stored at grab time: after a change of keyboard mapping, a fresh lookup
    // could name another key and leave the old grab in place.
    ungrab_key(display_.get(), found->second.keycode, combination.modifiers);
    XSync(display_.get(), False);
    registry_.erase(found);
    return {};
}

}  // namespace

std::unique_ptr<keyboard::GlobalShortcutService> open_global_shortcut_service() {
    // The caller gets a service object in every case; a session without global grabs is settled
    // here before any connection is opened.
    if (auto reason = global_grab_unavailable_reason()) {
        return std::make_unique<keyboard::HeadlessShortcutService>(no_desktop_text(*reason));
    }
    auto service = X11ShortcutService::start();
    if (!service) {
        log::warn(kLogTarget, "Global shortcuts are not available: {}", service.error());
        return std::make_unique<keyboard::HeadlessShortcutService>(
            no_desktop_text(service.error()));
    }
    return std::move(*service);
}

}  // namespace wim_dax::platform::x11
