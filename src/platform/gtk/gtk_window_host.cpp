#include "platform/gtk/gtk_window_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include <fmt/core.h>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/layer_overlay.h"
#include "platform/gtk/web_proxy.h"
#include "platform/json/json_text.h"
#include "platform/log/log.h"
#include "platform/secrets/secret_compare.h"
#include "platform/shell/main_thread_release.h"
#include "platform/shell/window_file_drop.h"
#include "platform/threads/main_thread_guard.h"

// Last: Xlib defines macros such as Bool that clash with names above.
#include <gdk/gdkx.h>

namespace wim_dax::gtk {

struct GtkWindowHost::View {
    GtkWindowHost* host = nullptr;
    std::string label;
    GtkWidget* window = nullptr;  // owns the web view
    WebKitWebView* web_view = nullptr;
    GObjectPtr<WebKitUserContentManager> content;
    bool trusted = false;  // the shown page carried the page token
    std::function<void(bool)> on_page_load;
    bool claims_file_drops = false;  // the page reads file drops from the shell's events
    bool file_drag = false;          // a file manager's drag is over the view
    bool awaiting_drop = false;      // its URI list was asked for on the drop
    double drop_x = 0;
    double drop_y = 0;
    bool refusing_focus = false;  // mapped without the focus, until the person turns to it
};

struct GtkWindowHost::SharedContexts {
    std::map<std::filesystem::path, GObjectPtr<WebKitWebContext>> by_folder;
    bool default_prepared = false;
};

namespace {

// Another program's window is the desktop's active one (on X11 desktops that name it).
bool another_program_in_front() {
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = screen != nullptr ? gdk_screen_get_active_window(screen) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (active == nullptr) {
        return false;
    }
    const bool foreign = gdk_window_get_window_type(active) == GDK_WINDOW_FOREIGN;
    g_object_unref(active);
    return foreign;
}

// Maps the window. One that is not to take the focus on map refuses it, while another program
// is in front, until the person clicks it or the program is asked for it: a window manager such
// as openbox focuses a new window whose user time says not to when the focused one has none,
// and even one mapped a moment ago that starts accepting the focus, so that the person's typing
// would come here. With nothing in front the window takes the focus as any new window does.
void show_window(GtkWindowHost::View& view) {
    GtkWindow* window = GTK_WINDOW(view.window);
    const bool first_map = !gtk_widget_get_mapped(view.window) &&
                           !gtk_window_get_focus_on_map(window) &&
                           gtk_window_get_accept_focus(window);
    const bool leave_focus = first_map && another_program_in_front();
    if (leave_focus) {
        gtk_window_set_accept_focus(window, FALSE);
        view.refusing_focus = true;
    }
    gtk_widget_show(view.window);
    if (first_map && !leave_focus) {
        gtk_window_present(window);
    }
}

// The focus a window refused since it was mapped is accepted again.
void accept_focus_again(GtkWindowHost::View& view) {
    if (std::exchange(view.refusing_focus, false)) {
        gtk_window_set_accept_focus(GTK_WINDOW(view.window), TRUE);
    }
}

// A render node of a GPU's driver (/dev/dri/renderD128...), which hardware GL needs.
bool gpu_render_node_present() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

constexpr const char* kLogTarget = "shell";

// The reply side of one bridge call; the page's promise settles when it is answered or
// dropped.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(GObjectPtr<JSCContext>::ref(context)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }

    // Once, on the main thread: WebKit sends the reply through a handler that runs only once.
    // A text JavaScriptCore cannot read gets an error instead of a value it would refuse.
    void answer(const std::string& json) {
        if (std::exchange(answered_, true)) {
            log::error(kLogTarget, "A page call was answered twice; the second answer is dropped.");
            return;
        }
        GObjectPtr<JSCValue> result(jsc_value_new_from_json(context_.get(), json.c_str()));
        if (!result) {
            webkit_script_message_reply_return_error_message(
                reply_, "The answer of the command could not be read by the page.");
            return;
        }
        webkit_script_message_reply_return_value(reply_, result.get());
    }

private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
    bool answered_ = false;
};

bool theme_is_dark() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) {
        return false;
    }
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    GText name(theme);
    std::string lower(name.get());
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return prefer_dark || lower.find("dark") != std::string::npos;
}

// Tells the page that its window cannot be see-through, before the page's own scripts run.
constexpr const char* kOpaqueWindowScript =
    "Object.defineProperty(window, '__WIM_DAX_OPAQUE_WINDOW__', {value: true});";

void add_start_script(WebKitUserContentManager* content, const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// What window managers act on for a panel that must never take the focus: no input hint, no
// focus on map, a notification above everything on every desktop, outside task bar and pager,
// without decorations. The page draws on a transparent background where a compositing manager
// blends it; without one an alpha visual shows black wherever the page is clear, so the window
// keeps the screen's opaque visual and the page is told to fill it.
void apply_overlay_hints(GtkWindowHost::View& view) {
    GtkWidget* widget = view.window;
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_NOTIFICATION);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_decorated(window, FALSE);
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(view.web_view, &transparent);
    GdkScreen* screen = gtk_widget_get_screen(widget);
    GdkVisual* rgba =
        gdk_screen_is_composited(screen) ? gdk_screen_get_rgba_visual(screen) : nullptr;
    if (!rgba) {
        add_start_script(view.content.get(), kOpaqueWindowScript);
        return;
    }
    gtk_widget_set_visual(widget, rgba);
    gtk_widget_set_app_paintable(widget, TRUE);
}

// A floating utility panel above other windows on every desktop.
void apply_panel_hints(GtkWindowHost::View& view) {
    GtkWindow* window = GTK_WINDOW(view.window);
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_stick(window);
}

// Without a GPU render node, GL is Mesa's software rasteriser. Composited through it, a window
// that is not the active one leaves what another window uncovers unpainted on a desktop without
// a compositing manager, and WebKit's compositor threads now and then end its web process (a
// fault inside swrast_dri.so): a window then paints without accelerated compositing. The
// overlay keeps it, since its clear background is blended only through it.
void paint_window_without_gpu(GtkWindowHost::View& view) {
    if (!gpu_render_node_present()) {
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(view.web_view), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

void prepare_panel(GtkWindowHost::View& view) {
    paint_window_without_gpu(view);
    apply_panel_hints(view);
}

// The script that hands `detail` to a page as the window event `name`.
std::string dispatch_script(std::string_view name, const nlohmann::ordered_json& detail) {
    return fmt::format("window.dispatchEvent(new CustomEvent(\"{}\", {{detail: {}}}));", name,
                       json::dump_json_text(detail));
}

std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
    return dispatch_script("wim-dax-event", {{"event", event}, {"payload", payload}});
}

// A drag from another program that offers a URI list: files from a file manager. Drags inside
// the page stay the page's own.
bool is_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context) != nullptr) {
        return false;
    }
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
        if (GDK_POINTER_TO_ATOM(target->data) == uri_list) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The GTK and WebKit signal handlers of one view.
struct ViewSignals {
    using View = GtkWindowHost::View;

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* view = static_cast<View*>(data);
        shell::WindowEvent event{shell::WindowEventKind::CloseRequested, view->label};
        if (view->host->on_event_) {
            view->host->on_event_(event);
        }
        return event.close_prevented ? TRUE : FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
        auto* view = static_cast<View*>(data);
        shell::WindowEvent event{shell::WindowEventKind::FocusLost, view->label};
        if (view->host->on_event_) {
            view->host->on_event_(event);
        }
        return FALSE;
    }

    // Ctrl+Q, before the page sees the keys; other keys go on to the page.
    static gboolean on_key_press(GtkWidget*, GdkEventKey* key, gpointer data) {
        const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
        if (modifiers != GDK_CONTROL_MASK || gdk_keyval_to_lower(key->keyval) != GDK_KEY_q) {
            return FALSE;
        }
        auto* view = static_cast<View*>(data);
        shell::WindowEvent event{shell::WindowEventKind::QuitRequested, view->label};
        if (view->host->on_event_) {
            view->host->on_event_(event);
        }
        return TRUE;
    }

    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
        log::debug(kLogTarget, "Window '{}' is on screen", static_cast<View*>(data)->label);
        return FALSE;
    }

    // A click on a window that refused the focus gives it the focus.
    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* view = static_cast<View*>(data);
        if (view->refusing_focus) {
            accept_focus_again(*view);
            gtk_window_present_with_time(GTK_WINDOW(view->window), event->time);
        }
        return FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* view = static_cast<View*>(data);
        view->host->forget(view);
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
        auto* view = static_cast<View*>(data);
        if (load == WEBKIT_LOAD_STARTED) {
            view->trusted = false;
            view->claims_file_drops = false;
        }
        if (!view->on_page_load) {
            return;
        }
        if (load == WEBKIT_LOAD_STARTED) {
            view->on_page_load(false);
        } else if (load == WEBKIT_LOAD_FINISHED) {
            view->on_page_load(true);
        }
    }

    // The page token travels in the answer of the page itself, which no other process on the
    // port can know.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            return FALSE;
        }
        auto* view = static_cast<View*>(data);
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
            return FALSE;
        }
        WebKitURIResponse* response =
            webkit_response_policy_decision_get_response(response_decision);
        SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
        const auto& options = view->host->options_;
        const char* token =
            headers ? soup_message_headers_get_one(headers, options.page_token_header.c_str())
                    : nullptr;
        view->trusted =
            token && !options.page_token.empty() && secrets::same_secret(token, options.page_token);
        return FALSE;
    }

    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* view = static_cast<View*>(data);
        shell::WindowEvent event{shell::WindowEventKind::ContentTerminated, view->label};
        if (view->host->on_event_) {
            view->host->on_event_(event);
        }
    }

    static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer data) {
        auto* view = static_cast<View*>(data);
        GText json(jsc_value_to_json(value, 0));
        auto message = nlohmann::json::parse(json.get(), nullptr, false);
        if (message.is_discarded()) {
            message = nullptr;
        }
        const char* uri = webkit_web_view_get_uri(view->web_view);
        shell::BridgeRequest request{
            view->label, uri ? uri : "", view->trusted, std::move(message),
            // A command may stream after the window host is gone: it keeps only the loop.
            [post = view->host->options_.post, alive = std::weak_ptr<bool>(view->host->alive_),
             host = view->host, label = view->label](const nlohmann::ordered_json& event) {
                (void)GtkWindowHost::post_script(post, alive, host, label,
                                                 dispatch_script("wim-dax-channel", event));
            }};
        // The worker that answers may hold the last reference: WebKit's objects go back to
        // this thread to be released.
        auto post = view->host->options_.post;
        auto pending = shell::make_main_thread_owned(
            std::make_unique<PendingReply>(reply, jsc_value_get_context(value)), post);
        shell::release_left_behind();
        shell::BridgeReply answer = [pending, post](nlohmann::ordered_json answer) {
            (void)post([pending, text = json::dump_json_text(answer)] { pending->answer(text); });
        };
        if (!view->host->bridge_) {
            answer(shell::bridge_answer(
                std::unexpected(std::string("The command bridge is not ready yet."))));
            return TRUE;
        }
        view->host->bridge_(std::move(request), std::move(answer));
        return TRUE;
    }

    // File drags are reported to the view's page as its drag-and-drop events with the dropped
    // files' local paths, which the page cannot read from the drop itself.
    // Only while the page asks for them: a page without a section that reads window drops keeps
    // the web view's own drops for its drop zones.
    static void on_file_drop_claim(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                   gpointer data) {
        auto* view = static_cast<View*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(message);
        view->claims_file_drops =
            view->trusted && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
    }

    static gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                   gpointer data) {
        auto* view = static_cast<View*>(data);
        if (!view->claims_file_drops || !is_file_drag(context)) {
            return FALSE;
        }
        const auto event = view->file_drag ? shell::kDragOverEvent : shell::kDragEnterEvent;
        view->file_drag = true;
        (void)view->host->emit_to(view->label, event, shell::drag_payload({}, x, y));
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
        auto* view = static_cast<View*>(data);
        if (!view->file_drag) {
            return;
        }
        view->file_drag = false;
        (void)view->host->emit_to(view->label, shell::kDragLeaveEvent,
                                  shell::drag_payload({}, 0, 0));
        g_signal_stop_emission_by_name(widget, "drag-leave");
    }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 guint time, gpointer data) {
        auto* view = static_cast<View*>(data);
        if (!view->claims_file_drops || !is_file_drag(context)) {
            return FALSE;
        }
        view->awaiting_drop = true;
        view->drop_x = x;
        view->drop_y = y;
        gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
        return TRUE;
    }

    static void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                             GtkSelectionData* selection, guint, guint time, gpointer data) {
        auto* view = static_cast<View*>(data);
        if (!view->awaiting_drop) {
            return;
        }
        view->awaiting_drop = false;
        view->file_drag = false;
        const auto* bytes = gtk_selection_data_get_data(selection);
        const gint length = gtk_selection_data_get_length(selection);
        const std::string_view list = bytes && length > 0
                                          ? std::string_view(reinterpret_cast<const char*>(bytes),
                                                             static_cast<std::size_t>(length))
                                          : std::string_view();
        const auto paths = shell::local_paths_of_uri_list(list);
        (void)view->host->emit_to(view->label, shell::kDragDropEvent,
                                  shell::drag_payload(paths, view->drop_x, view->drop_y));
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        g_signal_stop_emission_by_name(widget, "drag-data-received");
    }

    static void on_theme(GObject*, GParamSpec*, gpointer data) {
        auto* host = static_cast<GtkWindowHost*>(data);
        if (!host->on_event_ || host->views_.empty()) {
            return;
        }
        const auto main = host->views_.find("main");
        const auto& label = main != host->views_.end() ? main->first : host->views_.begin()->first;
        shell::WindowEvent event{shell::WindowEventKind::ThemeChanged, label, theme_is_dark()};
        host->on_event_(event);
    }
};

GtkWindowHost::GtkWindowHost(GtkWindowHostOptions options)
    : options_(std::move(options)), contexts_(std::make_unique<SharedContexts>()) {
    threads::require_main_thread("GtkWindowHost::GtkWindowHost");
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(ViewSignals::on_theme),
                         this);
        g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(ViewSignals::on_theme), this);
    }
}

GtkWindowHost::~GtkWindowHost() {
    threads::require_main_thread("GtkWindowHost::~GtkWindowHost");
    *alive_ = false;
    shell::release_left_behind();
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_signal_handlers_disconnect_by_data(settings, this);
    }
    auto views = std::move(views_);
    for (auto& [label, view] : views) {
        g_signal_handlers_disconnect_by_data(view->window, view.get());
        g_signal_handlers_disconnect_by_data(view->web_view, view.get());
        g_signal_handlers_disconnect_by_data(view->content.get(), view.get());
        gtk_widget_destroy(view->window);
    }
}

void GtkWindowHost::set_bridge_handler(shell::BridgeHandler handler) {
    threads::require_main_thread("GtkWindowHost::set_bridge_handler");
    bridge_ = std::move(handler);
}

void GtkWindowHost::set_event_handler(shell::WindowEventHandler handler) {
    threads::require_main_thread("GtkWindowHost::set_event_handler");
    on_event_ = std::move(handler);
}

GtkWindowHost::View* GtkWindowHost::find(std::string_view label) const {
    const auto it = views_.find(label);
    return it == views_.end() ? nullptr : it->second.get();
}

void GtkWindowHost::forget(View* view) {
    g_signal_handlers_disconnect_by_data(view->content.get(), view);
    views_.erase(view->label);
}

std::vector<std::string> GtkWindowHost::webview_labels() const {
    threads::require_main_thread("GtkWindowHost::webview_labels");
    std::vector<std::string> labels;
    for (const auto& [label, view] : views_) {
        labels.push_back(label);
    }
    return labels;
}

shell::WindowState GtkWindowHost::window_state(std::string_view label) const {
    threads::require_main_thread("GtkWindowHost::window_state");
    const View* view = find(label);
    if (!view) {
        return {};
    }
    GtkWindow* window = GTK_WINDOW(view->window);
    shell::WindowState state{.visible = gtk_widget_get_visible(view->window) != FALSE,
                             .focused = gtk_window_is_active(window) != FALSE};
    if (const char* title = gtk_window_get_title(window)) {
        state.title = title;
    }
    // A window never realised has never been iconified either.
    GdkWindow* surface = gtk_widget_get_window(view->window);
    state.minimized = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return state;
}

std::expected<GtkWindowHost::View*, std::string> GtkWindowHost::build_view(
    const shell::WindowSpec& spec, void (*before_load)(View&), bool unmanaged) {
    if (find(spec.label)) {
        return std::unexpected(fmt::format("A window labelled '{}' exists already.", spec.label));
    }
    auto view = std::make_unique<View>();
    view->host = this;
    view->label = spec.label;
    view->on_page_load = spec.on_page_load;
    view->content = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
    for (const auto& source : spec.start_scripts) {
        add_start_script(view->content.get(), source.c_str());
    }
    g_signal_connect(view->content.get(), "script-message-with-reply-received::bridge",
                     G_CALLBACK(ViewSignals::on_bridge_message), view.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(view->content.get(),
                                                                           "bridge", nullptr);
    g_signal_connect(view->content.get(), "script-message-received::fileDrop",
                     G_CALLBACK(ViewSignals::on_file_drop_claim), view.get());
    webkit_user_content_manager_register_script_message_handler(view->content.get(), "fileDrop");
    // The pages play what the program rendered on a click (a reading, a preview); a render
    // that outlasts the click's user activation must still be heard, so sound may start
    // without one.
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    view->web_view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", view->content.get(),
                     "web-context", spec.data_dir ? context_for(*spec.data_dir) : default_context(),
                     "website-policies", policies.get(), nullptr));
    view->window = gtk_window_new(unmanaged ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(view->window);
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    if (spec.min_width > 0 || spec.min_height > 0) {
        GdkGeometry geometry{};
        geometry.min_width = spec.min_width;
        geometry.min_height = spec.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, spec.resizable);
    gtk_window_set_focus_on_map(window, spec.focused);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->web_view));

    g_signal_connect(view->window, "delete-event", G_CALLBACK(ViewSignals::on_delete), view.get());
    g_signal_connect(view->window, "destroy", G_CALLBACK(ViewSignals::on_destroy), view.get());
    g_signal_connect(view->window, "map-event", G_CALLBACK(ViewSignals::on_map), view.get());
    g_signal_connect(view->window, "key-press-event", G_CALLBACK(ViewSignals::on_key_press),
                     view.get());
    g_signal_connect(view->window, "focus-out-event", G_CALLBACK(ViewSignals::on_focus_out),
                     view.get());
    g_signal_connect(view->web_view, "load-changed", G_CALLBACK(ViewSignals::on_load_changed),
                     view.get());
    g_signal_connect(view->web_view, "button-press-event", G_CALLBACK(ViewSignals::on_button_press),
                     view.get());
    g_signal_connect(view->web_view, "decide-policy", G_CALLBACK(ViewSignals::on_decide_policy),
                     view.get());
    g_signal_connect(view->web_view, "web-process-terminated",
                     G_CALLBACK(ViewSignals::on_terminated), view.get());
    g_signal_connect(view->web_view, "drag-motion", G_CALLBACK(ViewSignals::on_drag_motion),
                     view.get());
    g_signal_connect(view->web_view, "drag-leave", G_CALLBACK(ViewSignals::on_drag_leave),
                     view.get());
    g_signal_connect(view->web_view, "drag-drop", G_CALLBACK(ViewSignals::on_drag_drop),
                     view.get());
    g_signal_connect(view->web_view, "drag-data-received", G_CALLBACK(ViewSignals::on_drag_data),
                     view.get());

    if (before_load) {
        before_load(*view);
    }
    gtk_widget_show(GTK_WIDGET(view->web_view));
    webkit_web_view_load_uri(view->web_view, spec.url.c_str());
    View* built = view.get();
    views_.emplace(spec.label, std::move(view));
    return built;
}

WebKitWebContext* GtkWindowHost::default_context() {
    WebKitWebContext* context = webkit_web_context_get_default();
    if (!std::exchange(contexts_->default_prepared, true)) {
        keep_loopback_direct(context);
    }
    return context;
}

// Views of one data folder share one context, so their pages share local storage.
WebKitWebContext* GtkWindowHost::context_for(const std::filesystem::path& data_dir) {
    auto& context = contexts_->by_folder[data_dir];
    if (!context) {
        GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
            "base-data-directory", (data_dir / "data").c_str(), "base-cache-directory",
            (data_dir / "cache").c_str(), nullptr));
        context = GObjectPtr<WebKitWebContext>(
            webkit_web_context_new_with_website_data_manager(data.get()));
        keep_loopback_direct(context.get());
    }
    return context.get();
}

std::expected<void, std::string> GtkWindowHost::create(const shell::WindowSpec& spec) {
    threads::require_main_thread("GtkWindowHost::create");
    auto view = build_view(spec, spec.panel ? prepare_panel : paint_window_without_gpu);
    if (!view) {
        return std::unexpected(view.error());
    }
    if (spec.visible) {
        show_window(**view);
    }
    return {};
}

std::expected<void, std::string> GtkWindowHost::create_overlay(const shell::WindowSpec& spec, int x,
                                                               int y) {
    threads::require_main_thread("GtkWindowHost::create_overlay");
    // On X11 the window manager leaves the overlay alone: it takes no focus, sits exactly where
    // it is put, even away from every screen while its page draws, and is above when mapped.
    auto view =
        build_view(spec, apply_overlay_hints, GDK_IS_X11_DISPLAY(gdk_display_get_default()));
    if (!view) {
        return std::unexpected(view.error());
    }
    GtkWindow* window = GTK_WINDOW((*view)->window);
    if (make_layer_overlay(window))
        place_layer_overlay(window, x, y);
    else
        gtk_window_move(window, x, y);
    // Realised now so that the page loads before the first show.
    gtk_widget_realize((*view)->window);
    GdkWindow* gdk_window = gtk_widget_get_window((*view)->window);
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
        gdk_x11_window_set_user_time(gdk_window, 0);
        // The X server keeps what the page drew while the window was away from the screens, so
        // the first frame in place is that drawing and not the screen that was below.
        XSetWindowAttributes keep{};
        keep.backing_store = Always;
        XChangeWindowAttributes(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window),
                                CWBackingStore, &keep);
    }
    return {};
}

std::expected<void, std::string> GtkWindowHost::set_geometry(std::string_view label, int x, int y,
                                                             int width, int height) {
    threads::require_main_thread("GtkWindowHost::set_geometry");
    View* view = find(label);
    if (!view) {
        return std::unexpected(fmt::format("There is no window labelled '{}'.", label));
    }
    GtkWindow* window = GTK_WINDOW(view->window);
    if (is_layer_overlay(window)) {
        resize_layer_overlay(window, width, height);
        place_layer_overlay(window, x, y);
        return {};
    }
    gtk_window_resize(window, width, height);
    gtk_window_move(window, x, y);
    return {};
}

std::expected<void, std::string> GtkWindowHost::on_window(std::string_view label,
                                                          void (*step)(View&)) {
    View* view = find(label);
    if (!view) {
        return std::unexpected(fmt::format("There is no window labelled '{}'.", label));
    }
    step(*view);
    return {};
}

std::expected<void, std::string> GtkWindowHost::unminimize(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::unminimize");
    return on_window(label, [](View& view) { gtk_window_deiconify(GTK_WINDOW(view.window)); });
}

std::expected<void, std::string> GtkWindowHost::show(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::show");
    return on_window(label, [](View& view) { show_window(view); });
}

std::expected<void, std::string> GtkWindowHost::hide(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::hide");
    return on_window(label, [](View& view) { gtk_widget_hide(view.window); });
}

std::expected<void, std::string> GtkWindowHost::focus(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::focus");
    return on_window(label, [](View& view) {
        accept_focus_again(view);
        gtk_window_present(GTK_WINDOW(view.window));
        gtk_widget_grab_focus(GTK_WIDGET(view.web_view));
    });
}

std::expected<void, std::string> GtkWindowHost::reload(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::reload");
    return on_window(label, [](View& view) { webkit_web_view_reload(view.web_view); });
}

std::expected<void, std::string> GtkWindowHost::start_dragging(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::start_dragging");
    return on_window(label, [](View& view) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view.window));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) {
            return;
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(view.window), GDK_BUTTON_PRIMARY, x, y,
                                   gtk_get_current_event_time());
    });
}

std::expected<void, std::string> GtkWindowHost::set_default_icon(
    std::span<const unsigned char> png) {
    threads::require_main_thread("GtkWindowHost::set_default_icon");
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    GError* error = nullptr;
    const bool read = loader &&
                      gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) &&
                      gdk_pixbuf_loader_close(loader.get(), &error);
    GdkPixbuf* icon = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (!icon) {
        std::string reason = error ? error->message : "no picture";
        g_clear_error(&error);
        return std::unexpected("The window icon cannot be read: " + reason + ".");
    }
    gtk_window_set_default_icon(icon);
    return {};
}

bool GtkWindowHost::is_visible(std::string_view label) const {
    threads::require_main_thread("GtkWindowHost::is_visible");
    View* view = find(label);
    return view && gtk_widget_get_visible(view->window);
}

bool GtkWindowHost::placed_when_mapped(std::string_view label) const {
    threads::require_main_thread("GtkWindowHost::placed_when_mapped");
    View* view = find(label);
    return view && !GDK_IS_X11_DISPLAY(gtk_widget_get_display(view->window)) &&
           !is_layer_overlay(GTK_WINDOW(view->window));
}

void GtkWindowHost::request_close(std::string_view label) {
    threads::require_main_thread("GtkWindowHost::request_close");
    if (View* view = find(label)) {
        gtk_window_close(GTK_WINDOW(view->window));
    }
}

bool GtkWindowHost::dark_theme(std::string_view label) const {
    threads::require_main_thread("GtkWindowHost::dark_theme");
    return find(label) != nullptr && theme_is_dark();
}

std::expected<std::shared_ptr<shell::TrayIcon>, std::string> GtkWindowHost::create_tray(
    const shell::TraySpec& spec) {
    threads::require_main_thread("GtkWindowHost::create_tray");
    return create_ayatana_tray(spec);
}

std::expected<void, std::string> GtkWindowHost::emit(std::string_view event,
                                                     const nlohmann::ordered_json& payload) {
    std::string script = event_script(event, payload);
    return options_.post([this, alive = std::weak_ptr<bool>(alive_), script = std::move(script)] {
        const auto living = alive.lock();
        if (!living || !*living) {
            return;
        }
        for (const auto& [label, view] : views_) {
            webkit_web_view_evaluate_javascript(view->web_view, script.c_str(), -1, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
        }
    });
}

std::expected<void, std::string> GtkWindowHost::emit_to(std::string_view label,
                                                        std::string_view event,
                                                        const nlohmann::ordered_json& payload) {
    return post_script(options_.post, alive_, this, std::string(label),
                       event_script(event, payload));
}

std::expected<void, std::string> GtkWindowHost::post_script(const Post& post,
                                                            std::weak_ptr<bool> alive,
                                                            GtkWindowHost* host, std::string label,
                                                            std::string script) {
    return post(
        [alive = std::move(alive), host, label = std::move(label), script = std::move(script)] {
            const auto living = alive.lock();
            if (!living || !*living) {
                return;
            }
            if (View* view = host->find(label)) {
                webkit_web_view_evaluate_javascript(view->web_view, script.c_str(), -1, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr);
            }
        });
}

namespace {

using ScriptDone = std::function<void(std::expected<std::string, std::string>)>;

// Hands the result of a script, or the reason it gave none, to `done` as JSON text.
void deliver_script_result(JSCValue* value, GError* error, const ScriptDone& done) {
    if (!value) {
        std::string message = error ? error->message : "the script gave no result";
        g_clear_error(&error);
        done(std::unexpected(std::move(message)));
        return;
    }
    GText json(jsc_value_to_json(value, 0));
    g_object_unref(value);
    done(std::string(json.get()));
}

// The end of one of WebKit's script calls, as `Finish` reads it.
template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void script_finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptDone> done(static_cast<ScriptDone*>(data));
    GError* error = nullptr;
    JSCValue* value = Finish(WEBKIT_WEB_VIEW(source), result, &error);
    deliver_script_result(value, error, *done);
}

void no_window_for_script(std::string_view label, const ScriptDone& done) {
    done(std::unexpected(fmt::format("There is no window labelled '{}'.", label)));
}

}  // namespace

void GtkWindowHost::run_script(std::string_view label, const std::string& script, ScriptDone done) {
    threads::require_main_thread("GtkWindowHost::run_script");
    View* view = find(label);
    if (!view) {
        return no_window_for_script(label, done);
    }
    webkit_web_view_evaluate_javascript(view->web_view, script.c_str(), -1, nullptr, nullptr,
                                        nullptr,
                                        script_finished<webkit_web_view_evaluate_javascript_finish>,
                                        new ScriptDone(std::move(done)));
}

void GtkWindowHost::await_script(std::string_view label, const std::string& body, ScriptDone done) {
    threads::require_main_thread("GtkWindowHost::await_script");
    View* view = find(label);
    if (!view) {
        return no_window_for_script(label, done);
    }
    webkit_web_view_call_async_javascript_function(
        view->web_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        script_finished<webkit_web_view_call_async_javascript_function_finish>,
        new ScriptDone(std::move(done)));
}

}  // namespace wim_dax::gtk
