#include "platform/dialogs/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/dialogs/headless_dialogs.h"
#include "platform/threads/main_thread_guard.h"

namespace wim_dax::dialogs {
namespace {

template <typename T>
using Reply = std::function<void(T)>;

// Shows a dialog on the main thread through `show` and waits for what it replies. A reply
// that never comes (the loop ended first) is an error, not a wait without end.
template <typename T>
std::expected<T, std::string> ask(const std::weak_ptr<shell::App>& weak,
                                  std::function<void(Reply<T>)> show) {
    if (threads::is_main_loop_thread()) {
        return std::unexpected(std::string("a dialog cannot wait on the main thread."));
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    {
        const auto app = weak.lock();
        if (!app) {
            return std::unexpected(std::string("the application has ended."));
        }
        auto posted = app->run_on_main_thread([show = std::move(show), promise]() mutable {
            show([promise](T value) { promise->set_value(std::move(value)); });
        });
        if (!posted) {
            return std::unexpected(posted.error());
        }
    }
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("the dialog ended without an answer."));
    }
}

// Calls `handle` once: with the dialog's response, or as cancelled when the dialog is destroyed
// first (the application closing its windows), so that the caller never waits for good.
void on_response(GtkWidget* dialog, std::function<void(int)> handle) {
    struct Answer {
        std::function<void(int)> handle;
        bool given = false;
        void give(int response) {
            if (!std::exchange(given, true)) {
                handle(response);
            }
        }
    };
    auto* answer = new Answer{std::move(handle)};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int id, gpointer data) {
                         static_cast<Answer*>(data)->give(id);
                         gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     answer);
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            static_cast<Answer*>(data)->give(GTK_RESPONSE_NONE);
        }),
        answer, [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
        GConnectFlags{});
}

using GText = std::unique_ptr<char, decltype(&g_free)>;

// A file of a remote share has no local path, only its address.
PickedLocation location_of(GFile* file) {
    if (const GText path(g_file_get_path(file), g_free); path) {
        return std::filesystem::path(path.get());
    }
    const GText uri(g_file_get_uri(file), g_free);
    return RemoteLocation{uri ? uri.get() : ""};
}

std::vector<PickedLocation> chosen_locations(GtkFileChooser* chooser) {
    std::vector<PickedLocation> locations;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
        locations.push_back(location_of(G_FILE(item->data)));
    }
    g_slist_free_full(files, g_object_unref);
    return locations;
}

// A save chooser opens with the suggested name, in its folder when the page named one.
void suggest(GtkFileChooser* chooser, const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
    }
    if (path.has_filename()) {
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
}

GtkWidget* file_chooser(const FileDialogOptions& options, GtkFileChooserAction action) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        options.title.c_str(), nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
        action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    // Enter in the name or location entry accepts, as in other applications.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    for (const FileFilter& wanted : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, wanted.name.c_str());
        for (const std::string& extension : wanted.extensions) {
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        suggest(chooser, options.default_path);
    }
    return dialog;
}

// The chooser's locations on acceptance, none otherwise; no display is an error.
void show_chooser(const FileDialogOptions& options, GtkFileChooserAction action,
                  Reply<PickResult> reply) {
    threads::require_main_thread("the file chooser");
    if (gdk_display_get_default() == nullptr) {
        reply(std::unexpected(std::string(kNoDisplay)));
        return;
    }
    GtkWidget* dialog = file_chooser(options, action);
    on_response(dialog, [dialog, reply = std::move(reply)](int response) {
        if (response != GTK_RESPONSE_ACCEPT) {
            reply(std::optional<std::vector<PickedLocation>>());
            return;
        }
        reply(chosen_locations(GTK_FILE_CHOOSER(dialog)));
    });
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

PickResult run_chooser(const std::weak_ptr<shell::App>& app, const FileDialogOptions& options,
                       GtkFileChooserAction action) {
    auto result = ask<PickResult>(app, [options, action](Reply<PickResult> reply) {
        show_chooser(options, action, std::move(reply));
    });
    return result ? *result : std::unexpected(result.error());
}

}  // namespace

PickResult GtkDialogs::pick(const FileDialogOptions& options) {
    return run_chooser(
        app_, options,
        options.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
}

SaveResult GtkDialogs::pick_save_path(const FileDialogOptions& options) {
    const PickResult picked = run_chooser(app_, options, GTK_FILE_CHOOSER_ACTION_SAVE);
    if (!picked) {
        return std::unexpected(picked.error());
    }
    if (!*picked || (*picked)->empty()) {
        return std::optional<PickedLocation>();
    }
    return std::optional<PickedLocation>((*picked)->front());
}

namespace {

// GTK reads an underscore as a mnemonic; doubled it stands for itself.
std::string literal_label(std::string_view label) {
    std::string text;
    for (const char c : label) {
        text += c;
        if (c == '_')
            text += '_';
    }
    return text;
}

GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::Error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::Info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

}  // namespace

// Each button answers with its index, so the reply is the label the page gave it.
std::string GtkDialogs::message(const MessageDialogOptions& options) {
    const std::vector<std::string> labels =
        options.buttons.empty() ? std::vector<std::string>{"Ok"} : options.buttons;
    const std::string dismissed = dismissal_label(options);
    auto result = ask<std::string>(app_, [options, labels, dismissed](Reply<std::string> reply) {
        threads::require_main_thread("the message dialog");
        if (gdk_display_get_default() == nullptr) {
            reply(dismissed);
            return;
        }
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, message_type(options.kind),
                                   GTK_BUTTONS_NONE, "%s", options.title.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 options.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
        // GTK lays the buttons out from the right: added last to first, the confirming one ends
        // rightmost, as GNOME places it.
        for (int index = static_cast<int>(labels.size()) - 1; index >= 0; --index) {
            gtk_dialog_add_button(GTK_DIALOG(dialog), literal_label(labels[index]).c_str(), index);
        }
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
        on_response(dialog, [reply = std::move(reply), labels, dismissed](int response) {
            const bool pressed = response >= 0 && response < static_cast<int>(labels.size());
            reply(pressed ? labels[response] : dismissed);
        });
        gtk_widget_show(dialog);
        gtk_window_present(GTK_WINDOW(dialog));
    });
    return result.value_or(dismissed);
}

}  // namespace wim_dax::dialogs
