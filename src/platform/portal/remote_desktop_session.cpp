/*
 * Runs the portal's remote-desktop handshake on a detached thread: create a session, select the
 * keyboard, optionally ask for the clipboard, then start it, which may wait for the user. The
 * outcome goes into a State shared by that thread and the session object, guarded by one mutex,
 * with a condition variable to wake waiters. Key events are sent only while the phase is Started.
 * The desktop can end the session through a signal, after which the next wait_started() runs the
 * handshake again. If the session object goes away during a start, the thread closes what it has
 * created.
 */
#include "platform/portal/remote_desktop_session.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/core.h>

#include "platform/log/log.h"
#include "platform/portal/restore_token_file.h"

namespace wim_dax::platform::portal {
namespace {

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::string_view kLogTarget = "portal";
// Creating and configuring a session asks nobody; only Start waits for the user.
constexpr std::chrono::seconds kSetupLimit{30};
// A bit, used both to ask for the device in SelectDevices and to test the mask that Start returns.
constexpr std::uint32_t kKeyboard = 1;
// The grant outlives the program until the user revokes it.
constexpr std::uint32_t kPersistUntilRevoked = 2;

// Starting leads to one of the others. wait_started() goes back to Starting from Closed only, so a
// refusal isn't put to the user again.
enum class Phase { Starting, Started, Refused, Closed };

struct Started {
    bool clipboard = false;
};

struct Failure {
    std::string reason;
    bool refused = false;  // the user said no: not asked again in this run
};

// Two tokens are used: this one names the session, and request() adds another for the request
// object. On a fresh bus they are wim_dax_1 and wim_dax_2. Later calls use the handle the portal
// returns, not a path built here.
std::expected<std::string, std::string> create_session(PortalBus& bus) {
    Options options;
    options.add("session_handle_token", g_variant_new_string(bus.new_token().c_str()));
    auto response = bus.request(kRemoteDesktop, "CreateSession", {}, options, kSetupLimit);
    if (!response) {
        return std::unexpected(response.error());
    }
    auto handle = lookup_text(response->results.get(), "session_handle");
    if (response->code != kResponseSuccess || !handle) {
        return std::unexpected(std::string("the desktop portal made no remote-desktop session"));
    }
    return *handle;
}

// Must run between creating and starting the session. The persist mode is what makes Start return
// a restore token; a token from an earlier run lets the desktop skip its question.
std::expected<void, std::string> select_keyboard(PortalBus& bus, const std::string& handle,
                                                 const std::optional<std::string>& token) {
    Options options;
    options.add("types", g_variant_new_uint32(kKeyboard))
        .add("persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
    if (token) {
        options.add("restore_token", g_variant_new_string(token->c_str()));
    }
    auto response = bus.request(kRemoteDesktop, "SelectDevices",
                                {g_variant_new_object_path(handle.c_str())}, options, kSetupLimit);
    if (!response) {
        return std::unexpected(response.error());
    }
    if (response->code != kResponseSuccess) {
        return std::unexpected(std::string("the desktop portal would not select the keyboard"));
    }
    return {};
}

// The session's clipboard must be asked for before the start.
bool request_clipboard(PortalBus& bus, const std::string& handle) {
    auto requested = bus.call("org.freedesktop.portal.Clipboard", "RequestClipboard",
                              g_variant_new("(o@a{sv})", handle.c_str(), Options().end()));
    // Not fatal: the session goes on with the keyboard alone.
    if (!requested) {
        log::warn(kLogTarget, "The desktop portal's clipboard is not used: {}", requested.error());
    }
    return requested.has_value();
}

// Called after each successful start, since the portal may hand out a new token each time and the
// old one may no longer work. A failed save costs only another question next time.
void keep_token(const RemoteDesktopOptions& options, GVariant* results) {
    if (options.token_file.empty()) {
        return;
    }
    const auto token = lookup_text(results, "restore_token");
    if (!token) {
        return;
    }
    if (auto saved = RestoreTokenFile(options.token_file).save(*token); !saved) {
        log::warn(kLogTarget, "The remote-desktop grant could not be kept for the next start: {}",
                  saved.error());
    }
}

// The order is fixed by the portal: devices, then clipboard, then Start. Failures before the
// user's answer leave `refused` false, so they may be tried again.
std::expected<Started, Failure> start_session(PortalBus& bus, const RemoteDesktopOptions& options,
                                              const std::string& handle) {
    const RestoreTokenFile tokens(options.token_file);
    const auto token = options.token_file.empty() ? std::nullopt : tokens.load();
    if (auto selected = select_keyboard(bus, handle, token); !selected) {
        return std::unexpected(Failure{selected.error()});
    }
    const bool clipboard_requested = options.clipboard && request_clipboard(bus, handle);
    if (!token) {
        log::info(kLogTarget, "Asking the desktop whether Wim Dax may send keys (asked once)");
    }
    Options start_options;
    auto response =
        bus.request(kRemoteDesktop, "Start",
                    {g_variant_new_object_path(handle.c_str()), g_variant_new_string("")},
                    start_options, options.answer_limit);
    if (!response) {
        return std::unexpected(Failure{response.error()});
    }
    // Cancelled is the user's own no. It is told apart from the check below only for its message,
    // as both count as refused.
    if (response->code == kResponseCancelled) {
        return std::unexpected(Failure{"the desktop did not allow Wim Dax to send keys", true});
    }
    // Stays 0 if the reply has no such entry, which then counts as no keyboard. A mask of 3
    // passes, since 3 & 1 is 1.
    std::uint32_t devices = 0;
    g_variant_lookup(response->results.get(), "devices", "u", &devices);
    if (response->code != kResponseSuccess || (devices & kKeyboard) == 0) {
        return std::unexpected(Failure{"the desktop gave Wim Dax no keyboard", true});
    }
    keep_token(options, response->results.get());
    // A gboolean, because g_variant_lookup writes an int-sized value for "b", which a C++ bool
    // couldn't hold.
    gboolean clipboard = FALSE;
    g_variant_lookup(response->results.get(), "clipboard_enabled", "b", &clipboard);
    // Needs both our request to have gone through and the desktop to have agreed.
    return Started{.clipboard = clipboard_requested && clipboard};
}

// Best effort: the result is dropped, as the callers are finished with the session either way.
void close_session(PortalBus& bus, const std::string& handle) {
    (void)bus.call("org.freedesktop.portal.Session", "Close", nullptr, kCallTimeout,
                   handle.c_str());
}

}  // namespace

// Owned jointly by the session object and the start thread; the Closed handler holds it weakly.
// `mutex` guards the other members, and `changed` is notified when the phase leaves Starting.
struct RemoteDesktopSession::State {
    std::mutex mutex;
    std::condition_variable changed;
    Phase phase = Phase::Starting;
    std::string handle;
    bool clipboard = false;
    std::string reason;
    bool abandoned = false;  // the session object is gone; a late start closes itself
    PortalBus::Subscription closed;
};

namespace {

using State = RemoteDesktopSession::State;

void watch_closing(PortalBus& bus, const std::shared_ptr<State>& state, const std::string& handle) {
    auto closed =
        bus.subscribe("org.freedesktop.portal.Session", "Closed", handle,
                      [weak = std::weak_ptr<State>(state)](const std::string&, GVariant*) {
                          const auto state = weak.lock();
                          if (!state) {
                              return;
                          }
                          std::lock_guard lock(state->mutex);
                          state->phase = Phase::Closed;
                          state->reason = "the desktop ended the remote-desktop session";
                          state->changed.notify_all();
                          log::info(kLogTarget, "The desktop ended the remote-desktop session");
                      });
    std::lock_guard lock(state->mutex);
    state->closed = std::move(closed);
}

void settle(State& state, Phase phase, std::string reason) {
    std::lock_guard lock(state.mutex);
    state.phase = phase;
    state.reason = std::move(reason);
    state.changed.notify_all();
}

// Body of the detached thread. It gets the bus, options and state but never the session object,
// which may be destroyed at any moment during the start.
void run_start(PortalBus& bus, const RemoteDesktopOptions& options,
               const std::shared_ptr<State>& state) {
    auto handle = create_session(bus);
    if (!handle) {
        settle(*state, Phase::Closed, handle.error());
        log::warn(kLogTarget, "No remote-desktop session: {}", handle.error());
        return;
    }
    watch_closing(bus, state, *handle);
    auto started = start_session(bus, options, *handle);
    // Declared outside the block so that it is destroyed after the lock is released. Ending a
    // subscription waits for the loop thread, where the Closed handler may be waiting for this
    // same mutex.
    PortalBus::Subscription abandoned_watch;
    {
        std::lock_guard lock(state->mutex);
        // Checked under the lock that the destructor takes to set `abandoned`, so one side closes
        // the session: if this thread is first, the destructor finds Started and the handle; if
        // the destructor is first, this thread falls through and closes it.
        if (started && !state->abandoned) {
            state->phase = Phase::Started;
            state->handle = *handle;
            state->clipboard = started->clipboard;
            state->changed.notify_all();
            log::info(kLogTarget, "The desktop lets Wim Dax send keys{}",
                      started->clipboard ? " and share its clipboard" : "");
            return;
        }
        if (!started) {
            // Closed lets the next wait_started() try again, for example after a timeout; Refused
            // doesn't.
            state->phase = started.error().refused ? Phase::Refused : Phase::Closed;
            state->reason = started.error().reason;
            state->changed.notify_all();
            log::warn(kLogTarget, "No remote-desktop session: {}", state->reason);
        }
        abandoned_watch = std::move(state->closed);
    }
    close_session(bus, *handle);
}

}  // namespace

RemoteDesktopSession::RemoteDesktopSession(std::shared_ptr<PortalBus> bus,
                                           RemoteDesktopOptions options)
    : bus_(std::move(bus)), options_(std::move(options)), state_(std::make_shared<State>()) {}

std::shared_ptr<RemoteDesktopSession> RemoteDesktopSession::begin(std::shared_ptr<PortalBus> bus,
                                                                  RemoteDesktopOptions options) {
    std::shared_ptr<RemoteDesktopSession> session(
        new RemoteDesktopSession(std::move(bus), std::move(options)));
    // Returns without waiting for the handshake; wait_started() gives its result.
    session->start_thread();
    return session;
}

void RemoteDesktopSession::start_thread() {
    // Detached: it holds the bus and the session's state by shared pointer, not the session.
    auto spawned = threads::spawn_detached(
        {.name = "portal-session"},
        [bus = bus_, options = options_, state = state_] { run_start(*bus, options, state); });
    if (!spawned) {
        // Without a thread nobody else would end the Starting phase, and waiters would sit out
        // their whole limit.
        settle(*state_, Phase::Closed, spawned.error());
    }
}

RemoteDesktopSession::~RemoteDesktopSession() {
    std::string handle;
    PortalBus::Subscription closed;
    {
        std::lock_guard lock(state_->mutex);
        // Tells a start still under way to close its own session. `handle` stays empty in that
        // case, so nothing is closed twice.
        state_->abandoned = true;
        if (state_->phase == Phase::Started) {
            handle = state_->handle;
        }
        closed = std::move(state_->closed);
    }
    // Outside the lock, because the reset waits for the loop thread and the handler there locks
    // the mutex. It comes before close_session() so that our own closing isn't taken for the
    // desktop's.
    closed.reset();
    if (!handle.empty()) {
        close_session(*bus_, handle);
    }
}

std::expected<void, std::string> RemoteDesktopSession::wait_started(
    std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    if (state_->phase == Phase::Closed) {
        // Set before unlocking, so that a second caller arriving now waits for this start instead
        // of launching another.
        state_->phase = Phase::Starting;
        // start_thread() calls settle() when the spawn fails, and that locks the same
        // non-recursive mutex.
        lock.unlock();
        start_thread();
        lock.lock();
    }
    // Running out of time leaves the start going, so a later call can still find it finished. A
    // limit of 0 merely looks at the current phase.
    state_->changed.wait_for(lock, limit, [&] { return state_->phase != Phase::Starting; });
    switch (state_->phase) {
        case Phase::Started:
            return {};
        case Phase::Starting:
            return std::unexpected(
                std::string("the desktop has not yet answered whether Wim Dax may send keys"));
        // Refused and Closed, both of which come with a reason.
        default:
            return std::unexpected(state_->reason);
    }
}

bool RemoteDesktopSession::clipboard_enabled() const {
    std::lock_guard lock(state_->mutex);
    // The flag keeps its value after the session ends, so the phase has to be checked with it.
    return state_->phase == Phase::Started && state_->clipboard;
}

std::string RemoteDesktopSession::handle() const {
    std::lock_guard lock(state_->mutex);
    // The stored path also outlives the session. Returning a copy lets callers use it without the
    // lock.
    return state_->phase == Phase::Started ? state_->handle : std::string();
}

std::expected<void, std::string> RemoteDesktopSession::notify_keycode(std::uint32_t code,
                                                                      bool pressed) {
    return notify("NotifyKeyboardKeycode", code, pressed);
}

std::expected<void, std::string> RemoteDesktopSession::notify_keysym(std::uint32_t keysym,
                                                                     bool pressed) {
    return notify("NotifyKeyboardKeysym", keysym, pressed);
}

std::expected<void, std::string> RemoteDesktopSession::notify(const char* method, std::uint32_t key,
                                                              bool pressed) {
    // The lock is free again before the blocking call below, so the Closed handler is never held
    // up by a slow portal. A session ending in between shows up as a failed call.
    const std::string session = handle();
    if (session.empty()) {
        return std::unexpected(std::string("the remote-desktop session does not run"));
    }
    // The portal takes the key as a signed int and the state as 1 or 0: pressing left Ctrl by its
    // code sends 29 and 1, releasing it 29 and 0.
    auto sent = bus_->call(kRemoteDesktop, method,
                           g_variant_new("(o@a{sv}iu)", session.c_str(), Options().end(),
                                         static_cast<gint32>(key), pressed ? 1u : 0u));
    if (!sent) {
        return std::unexpected(fmt::format("the desktop portal refused the key: {}", sent.error()));
    }
    return {};
}

}  // namespace wim_dax::platform::portal
