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
#include "support/x_window_user.h"

namespace wim_dax::test {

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
