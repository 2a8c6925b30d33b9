#include "platform/gtk/gtk_event_loop.h"

#include <gtk/gtk.h>

#include <csignal>
#include <exception>
#include <mutex>
#include <string>

#include "platform/log/log.h"
#include "platform/threads/main_loop_thread.h"

// Exported by JavaScriptCore, declared only in its private headers.
extern "C" void JSConfigureSignalForGC(int signal);

namespace wim_dax::gtk {
namespace {

gboolean run_posted(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    try {
        (*task)();
    } catch (const std::exception& error) {
        log::error("shell", "A task on the main thread failed: {}", error.what());
    }
    return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

// WebKit's garbage collector suspends threads with SIGUSR1 unless told otherwise, and the app
// takes SIGUSR1 and SIGUSR2 for dictation by signal: sharing one left the collector waiting for
// ever (and started a dictation). The setting must come before WebKit's first use; this WebKit
// takes it only through this call (its JSC_SIGNAL_FOR_GC variable is refused as an invalid
// option, once in every process).
void give_webkit_its_own_signal() {
    static std::once_flag once;
    std::call_once(once, [] { JSConfigureSignalForGC(SIGRTMIN + 4); });
}

}  // namespace

// The thread that opens the display is GTK's from then on: setup makes windows on it before
// the loop runs.
bool open_display() {
    threads::mark_main_loop_thread();
    give_webkit_its_own_signal();
    return gtk_init_check(nullptr, nullptr);
}

std::expected<int, std::string> GtkEventLoop::run(shell::StartHook on_start,
                                                  shell::RunEventHandler on_event) {
    threads::mark_main_loop_thread();
    on_event_ = std::move(on_event);
    if (auto started = on_start(); !started) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        return std::unexpected(started.error());
    }
    shell::RunEvent ready(shell::RunEventKind::Ready, 0);
    on_event_(ready);
    gtk_main();
    return exit_code_;
}

std::expected<void, std::string> GtkEventLoop::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (ended_) {
        return std::unexpected(std::string("The event loop has ended."));
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                    drop_posted);
    return {};
}

void GtkEventLoop::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_posted,
                       new std::function<void()>(std::move(task)), drop_posted);
}

void GtkEventLoop::request_exit(int code) {
    (void)post([this, code] { handle_exit_request(code); });
}

void GtkEventLoop::handle_exit_request(int code) {
    shell::RunEvent requested(shell::RunEventKind::ExitRequested, code);
    on_event_(requested);
    if (requested.exit_prevented()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
    }
    shell::RunEvent exit(shell::RunEventKind::Exit, code);
    on_event_(exit);
    exit_code_ = code;
    gtk_main_quit();
}

}  // namespace wim_dax::gtk
