#pragma once

// A user at a GTK dialog on the test's X server: the call that opens the dialog runs on a
// thread of its own while the test's GTK loop turns, and the user acts on the dialog's window
// through xdotool once it is shown.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_test_desktop.h"
#include "support/process.h"

namespace wim_dax::test {

// The X window whose title is exactly `title`, once it is shown; empty after `limit`.
inline std::string wait_for_window(const std::string& title,
                                   std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found =
            run_process({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (found.exit_code == 0 && !found.output.empty()) {
            return found.output.substr(0, found.output.find('\n'));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

inline bool wait_until_gone(const std::string& window,
                            std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (run_process({"xdotool", "getwindowname", window}).exit_code != 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// On the main thread: what the application does when it closes its windows.
inline void destroy_every_dialog() {
    GList* windows = gtk_window_list_toplevels();
    g_list_foreach(
        windows, [](gpointer window, gpointer) { g_object_ref(window); }, nullptr);
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data)) {
            gtk_widget_destroy(GTK_WIDGET(item->data));
        }
    }
    g_list_free_full(windows, g_object_unref);
}

// Activates the window and types on it as the user would.
inline void type_on(const std::string& window, const std::vector<std::string>& actions) {
    std::vector<std::string> argv = {"xdotool", "windowactivate", "--sync", window};
    argv.insert(argv.end(), actions.begin(), actions.end());
    const auto typed = run_process(argv);
    EXPECT_EQ(typed.exit_code, 0) << typed.output;
}

// What `call` answers while `user` acts on the window titled `title`, in one run of `loop` (a
// loop runs once). A dialog left open would hold the call for good once the loop has ended,
// so it is then destroyed.
template <typename T>
T answered_by(gtk::GtkEventLoop& loop, const std::string& title, std::function<T()> call,
              const std::function<void(const std::string&)>& user) {
    std::optional<T> result;
    std::thread caller;
    gtk::testing_desktop::run_loop(
        loop,
        [&](std::function<void()> done) {
            caller = std::thread([&, done] {
                std::thread actor([&] {
                    const std::string window = wait_for_window(title);
                    if (!window.empty()) {
                        user(window);
                    }
                    if (window.empty() || !wait_until_gone(window)) {
                        ADD_FAILURE() << "no window titled " << title << " was shown and closed";
                        (void)loop.post(destroy_every_dialog);
                    }
                });
                result = call();
                actor.join();
                done();
            });
        },
        std::chrono::seconds(30));
    caller.join();
    return std::move(*result);
}

}  // namespace wim_dax::test
