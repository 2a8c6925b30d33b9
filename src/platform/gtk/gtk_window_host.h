#pragma once

// The desktop shell's windows: one GTK window with one WebKitGTK web view each. Each view has
// the command bridge as a script message handler named "bridge", so the shell knows which
// window a call came from; a page's answer must carry the launch's page token for its calls
// to be considered. Events go to every window. While its page asks for them (the "fileDrop"
// message handler), files dragged onto a view from another program are reported to that page
// as its drag-and-drop events, with the files' local paths.
//
// Main thread only, but for the calls marked "from any thread"; checked builds stop at the
// first call from another (platform/threads/main_thread_guard.h).

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "platform/bridge/event_sink.h"
#include "platform/shell/bridge_request.h"
#include "platform/shell/window_host.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace wim_dax::gtk {

struct GtkWindowHostOptions {
    std::string page_token_header;  // the response header that carries the page token
    std::string page_token;
    // Runs a closure on the main thread (the event loop's post).
    std::function<std::expected<void, std::string>(std::function<void()>)> post;
};

class GtkWindowHost final : public shell::WindowHost, public platform::EventSink {
public:
    explicit GtkWindowHost(GtkWindowHostOptions options);
    ~GtkWindowHost() override;
    GtkWindowHost(const GtkWindowHost&) = delete;
    GtkWindowHost& operator=(const GtkWindowHost&) = delete;

    void set_bridge_handler(shell::BridgeHandler handler);

    std::vector<std::string> webview_labels() const override;
    shell::WindowState window_state(std::string_view label) const override;
    std::expected<void, std::string> create(const shell::WindowSpec& spec) override;
    std::expected<void, std::string> unminimize(std::string_view label) override;
    std::expected<void, std::string> show(std::string_view label) override;
    std::expected<void, std::string> hide(std::string_view label) override;
    std::expected<void, std::string> focus(std::string_view label) override;
    std::expected<void, std::string> reload(std::string_view label) override;
    std::expected<void, std::string> start_dragging(std::string_view label) override;
    bool dark_theme(std::string_view label) const override;
    void set_event_handler(shell::WindowEventHandler handler) override;
    std::expected<std::shared_ptr<shell::TrayIcon>, std::string> create_tray(
        const shell::TraySpec& spec) override;

    // From any thread: delivers the event to the page of every window.
    std::expected<void, std::string> emit(std::string_view event,
                                          const nlohmann::ordered_json& payload) override;

    // Builds the recording overlay's window, realised and hidden, at (x, y): it never takes the
    // focus and stays above on every desktop; its page draws on a transparent background where
    // a compositing manager runs, and fills the window where none does.
    std::expected<void, std::string> create_overlay(const shell::WindowSpec& spec, int x, int y);
    // The window's logical size and place.
    std::expected<void, std::string> set_geometry(std::string_view label, int x, int y, int width,
                                                  int height);
    // From any thread: delivers the event to the page of one window.
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const nlohmann::ordered_json& payload) override;

    // The icon of every window that sets none, from PNG bytes.
    std::expected<void, std::string> set_default_icon(std::span<const unsigned char> png);

    // Whether the window is on screen (shown and not minimised away).
    bool is_visible(std::string_view label) const;

    // Whether the compositor alone places the window, once, when it maps it: a Wayland toplevel
    // (weston, GNOME), where a move does nothing.
    bool placed_when_mapped(std::string_view label) const;

    // Asks the window to close, as its close button does.
    void request_close(std::string_view label);

    // Runs `script` in the page of `label`; `done` gets the result as JSON text.
    void run_script(std::string_view label, const std::string& script,
                    std::function<void(std::expected<std::string, std::string>)> done);
    // Runs `body` as the body of an async function in the page of `label`; `done` gets the
    // value its promise settled with, as JSON text.
    void await_script(std::string_view label, const std::string& body,
                      std::function<void(std::expected<std::string, std::string>)> done);

    struct View;

private:
    friend struct ViewSignals;
    View* find(std::string_view label) const;
    // Builds the window and its view and starts loading the page; `before_load` adjusts them.
    // An unmanaged window is one the window manager does not handle (override-redirect).
    std::expected<View*, std::string> build_view(const shell::WindowSpec& spec,
                                                 void (*before_load)(View&),
                                                 bool unmanaged = false);
    // Runs `step` on the window of `label`; fails when there is none.
    std::expected<void, std::string> on_window(std::string_view label, void (*step)(View&));
    void forget(View* view);
    WebKitWebContext* context_for(const std::filesystem::path& data_dir);
    WebKitWebContext* default_context();
    using Post = std::function<std::expected<void, std::string>(std::function<void()>)>;
    // From any thread: runs `script` in the page of `label` of `host`, while it lives.
    static std::expected<void, std::string> post_script(const Post& post, std::weak_ptr<bool> alive,
                                                        GtkWindowHost* host, std::string label,
                                                        std::string script);

    GtkWindowHostOptions options_;
    shell::BridgeHandler bridge_;
    shell::WindowEventHandler on_event_;
    // Before the views: a context outlives the views that use it.
    struct SharedContexts;
    std::unique_ptr<SharedContexts> contexts_;
    std::map<std::string, std::unique_ptr<View>, std::less<>> views_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wim_dax::gtk
