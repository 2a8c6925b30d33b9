/*
 * Opens a D-Bus connection of its own and runs a GLib main context on one thread, where signal
 * handlers are called. Method calls block the calling thread and need nothing from that thread,
 * while subscribing and unsubscribing are handed over to it and waited for. A portal request joins
 * both halves: it subscribes to the answer's object path, makes the call, then sleeps until the
 * handler on the loop thread stores the answer. Subscriptions share ownership of the bus, so the
 * connection and its thread last until the final owner or subscription goes, which may happen
 * inside a handler.
 */
#include "platform/portal/portal_bus.h"

#include <gio/gunixfdlist.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <fmt/core.h>

namespace wim_dax::platform::portal {

// Copies the text before freeing the error, and accepts null. The pointer is taken by value, so
// the caller's own variable still holds the old address afterwards and must not be read again.
std::string take_error(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

// The main context where signal handlers run, shared with the thread that runs it.
struct LoopContext {
    // Held by shared pointer from both Loop and the thread's lambda, so a detached thread can
    // finish its last iteration after Loop is gone.
    GMainContext* context = g_main_context_new();
    std::atomic<bool> stopping{false};
    ~LoopContext() { g_main_context_unref(context); }
};

// The connection and the thread that runs its main context.
struct PortalBus::Loop {
    std::shared_ptr<LoopContext> context = std::make_shared<LoopContext>();
    GDBusConnection* connection = nullptr;
    threads::Thread thread;

    // The flag is set before the wakeup, so the thread, once woken from a blocking iteration,
    // finds it and leaves its loop. If the thread was never started, the join is skipped and the
    // connection is still closed.
    ~Loop() {
        context->stopping = true;
        g_main_context_wakeup(context->context);
        bool drain = true;
        if (thread.joinable()) {
            // The last owner may go away in a handler, on the thread itself.
            drain = !g_main_context_is_owner(context->context);
            if (drain) {
                thread.join();
            } else {
                // A thread can't join itself. It ends on its own when the running handler returns
                // and the loop sees the flag.
                thread.detach();
            }
        }
        // Closed only after the join, or on the loop thread itself, so no handler is running on
        // another thread at this point.
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        // Ended subscriptions free their handlers from the context: let them.
        while (drain && g_main_context_iteration(context->context, FALSE)) {
        }
    }
};

namespace {

std::expected<GDBusConnection*, std::string> open_connection() {
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!address) {
        return std::unexpected("There is no session bus: " + take_error(error));
    }
    // A connection of our own: the toolkit's shared one keeps its own subscriptions and loop.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!connection) {
        return std::unexpected("The session bus is not reachable: " + take_error(error));
    }
    // With exit-on-close set, GIO would end the whole process when the bus goes away; here later
    // calls fail with an error instead.
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return connection;
}

// One task on its way to the loop thread, with the promise that wakes the waiting caller.
struct Invocation {
    std::function<void()> task;
    std::promise<void> done;
};

// Runs on the loop thread. Returning G_SOURCE_REMOVE makes the task run once, after which GLib
// calls the deleter given to g_main_context_invoke_full.
gboolean run_invocation(gpointer data) {
    auto* invocation = static_cast<Invocation*>(data);
    invocation->task();
    invocation->done.set_value();
    return G_SOURCE_REMOVE;
}

// Adapts GIO's C callback to the std::function that subscribe() put on the heap; `data` stays
// owned by the subscription.
void deliver_signal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar*,
                    GVariant* arguments, gpointer data) {
    (*static_cast<PortalBus::SignalHandler*>(data))(path, arguments);
}

// GIO calls this some time after the unsubscribe, through the main context, so a handler's
// captures can outlive the Subscription for a moment.
void free_handler(gpointer data) {
    delete static_cast<PortalBus::SignalHandler*>(data);
}

}  // namespace

// If the thread can't be spawned, `loop` goes out of scope and its destructor closes the
// connection just opened.
std::expected<std::shared_ptr<PortalBus>, std::string> PortalBus::connect() {
    auto connection = open_connection();
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto loop = std::make_unique<Loop>();
    loop->connection = *connection;
    auto thread = threads::spawn({.name = "portal-bus"}, [context = loop->context] {
        // Makes this context the one GIO picks for subscriptions made on this thread, and keeps
        // the thread its owner between iterations, which the check in run_on_loop() relies on.
        g_main_context_push_thread_default(context->context);
        while (!context->stopping) {
            g_main_context_iteration(context->context, TRUE);
        }
        g_main_context_pop_thread_default(context->context);
    });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    loop->thread = std::move(*thread);
    std::shared_ptr<PortalBus> bus(new PortalBus(std::move(loop)));
    // Weak, since a shared pointer to itself would keep the bus alive for good. subscribe() locks
    // it to give each Subscription a share.
    bus->self_ = bus;
    return bus;
}

PortalBus::PortalBus(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}

PortalBus::~PortalBus() = default;

void PortalBus::run_on_loop(const std::function<void()>& task) {
    // A handler may subscribe or unsubscribe. Queueing the task and waiting here would then block
    // the one thread able to run it.
    if (g_main_context_is_owner(loop_->context->context)) {
        task();
        return;
    }
    auto* invocation = new Invocation{task, {}};
    // Taken before the hand-over, because the loop thread may run and delete the invocation before
    // this thread gets to wait.
    auto done = invocation->done.get_future();
    g_main_context_invoke_full(loop_->context->context, G_PRIORITY_DEFAULT, run_invocation,
                               invocation,
                               [](gpointer data) { delete static_cast<Invocation*>(data); });
    done.wait();
}

std::expected<Variant, std::string> PortalBus::call(const char* interface, const char* method,
                                                    GVariant* arguments,
                                                    std::chrono::milliseconds timeout,
                                                    const char* path) {
    // GIO's worker thread receives the reply, so this works on the loop thread too, but it holds
    // up signal delivery meanwhile. The null reply type accepts a reply of whatever shape, so
    // callers must know or check it.
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        loop_->connection, kPortalName, path, interface, method, arguments, nullptr,
        G_DBUS_CALL_FLAGS_NONE, static_cast<int>(timeout.count()), nullptr, &error);
    if (!reply) {
        return std::unexpected(take_error(error));
    }
    return Variant(reply);
}

std::expected<posix::UniqueFd, std::string> PortalBus::call_for_fd(const char* interface,
                                                                   const char* method,
                                                                   GVariant* arguments) {
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        loop_->connection, kPortalName, kPortalPath, interface, method, arguments,
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(kCallTimeout.count()),
        nullptr, &fds, nullptr, &error);
    if (!reply) {
        return std::unexpected(take_error(error));
    }
    Variant held(reply);
    // The `h` in the reply is an index into the descriptor list sent beside it, not a descriptor:
    // 0 means the first entry.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    // g_unix_fd_list_get returns a duplicate, so the descriptor stays open when the list is
    // released below. Without a list, `error` stays null and the fixed text is reported.
    const int fd = fds ? g_unix_fd_list_get(fds, index, &error) : -1;
    if (fds) {
        g_object_unref(fds);
    }
    if (fd < 0) {
        return std::unexpected(error ? take_error(error)
                                     : std::string("the reply carried no file descriptor"));
    }
    return posix::UniqueFd(fd);
}

// fetch_add returns the old count, so the first token is wim_dax_1, and threads asking at once get
// different numbers.
std::string PortalBus::new_token() {
    return fmt::format("wim_dax_{}", tokens_.fetch_add(1) + 1);
}

std::string PortalBus::sender_element() const {
    std::string element = g_dbus_connection_get_unique_name(loop_->connection);
    if (!element.empty() && element.front() == ':') {
        element.erase(0, 1);
    }
    // Object path elements allow only letters, digits and underscores. The portal applies the same
    // change when it builds request paths, so the two must match exactly.
    for (char& c : element) {
        if (c == '.') {
            c = '_';
        }
    }
    return element;
}

PortalBus::Subscription& PortalBus::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Ends the subscription held so far before taking over the other. The source's id becomes
        // 0, so its destructor has nothing to unsubscribe.
        reset();
        bus_ = std::move(other.bus_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void PortalBus::Subscription::reset() {
    if (bus_ && id_ != 0) {
        // On the loop, so that no delivery of this subscription is running when it returns.
        bus_->run_on_loop(
            [&] { g_dbus_connection_signal_unsubscribe(bus_->loop_->connection, id_); });
    }
    id_ = 0;
    // Last, because this may drop the final reference to the bus and destroy it, and the lambda
    // above still needs the connection.
    bus_.reset();
}

PortalBus::Subscription PortalBus::subscribe(const char* interface, const char* signal,
                                             std::optional<std::string> path,
                                             SignalHandler handler) {
    unsigned id = 0;
    // GIO delivers signals in the thread-default context of the thread that subscribes, so
    // subscribing directly on the caller's thread would send them to the wrong context.
    run_on_loop([&] {
        id = g_dbus_connection_signal_subscribe(
            loop_->connection, kPortalName, interface, signal, path ? path->c_str() : nullptr,
            nullptr, G_DBUS_SIGNAL_FLAGS_NONE, deliver_signal,
            new SignalHandler(std::move(handler)), free_handler);
    });
    return Subscription(self_.lock(), id);
}

// Must not be called from a signal handler: the Response is delivered on the loop thread, which
// would be the one waiting here. `timeout` starts once the call itself has returned, and that may
// take up to kCallTimeout more.
std::expected<Response, std::string> PortalBus::request(const char* interface, const char* method,
                                                        std::vector<GVariant*> leading,
                                                        Options& options,
                                                        std::chrono::milliseconds timeout) {
    const std::string token = new_token();
    // The portal derives the request's path from sender and token, so it is known in advance: for
    // :1.42 and the first token it ends in /request/1_42/wim_dax_1.
    const std::string path = fmt::format("{}/request/{}/{}", kPortalPath, sender_element(), token);
    struct Wait {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<Response> response;
    };
    // Shared with the handler, which GIO may free only after this function has returned.
    auto wait = std::make_shared<Wait>();
    // Subscribed before the call, so that a quick Response is not missed.
    auto subscription =
        subscribe("org.freedesktop.portal.Request", "Response", path,
                  [wait](const std::string&, GVariant* arguments) {
                      Response response;
                      GVariant* results = nullptr;
                      g_variant_get(arguments, "(u@a{sv})", &response.code, &results);
                      response.results = Variant(results);
                      g_variant_unref(results);
                      std::lock_guard lock(wait->mutex);
                      wait->response = std::move(response);
                      wait->answered.notify_all();
                  });
    // Must come before options.end(), which closes the dictionary. The token has to be the one in
    // `path`, or the Response would arrive on an object nobody watches.
    options.add("handle_token", g_variant_new_string(token.c_str()));
    leading.push_back(options.end());
    auto handle = call(interface, method, g_variant_new_tuple(leading.data(), leading.size()));
    if (!handle) {
        return std::unexpected(handle.error());
    }
    // Declared after `subscription`, so it is released first on return. Unsubscribing waits for
    // the loop thread, where the handler may need this mutex.
    std::unique_lock lock(wait->mutex);
    if (!wait->answered.wait_for(lock, timeout, [&] { return wait->response.has_value(); })) {
        lock.unlock();
        (void)call("org.freedesktop.portal.Request", "Close", nullptr, kCallTimeout, path.c_str());
        // Whole seconds, rounded down: 30000 ms reads as 30 s, 1500 ms as 1 s.
        return std::unexpected(fmt::format("the desktop portal did not answer {} within {} s",
                                           method, timeout.count() / 1000));
    }
    return std::move(*wait->response);
}

}  // namespace wim_dax::platform::portal
