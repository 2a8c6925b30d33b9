#pragma once

// The application's web view windows and its tray icon, as far as code outside the shell
// reaches them. Every call runs on the main thread.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::shell {

struct WindowSpec {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;  // inner size, logical points
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool visible = true;
    bool focused = true;
    // A floating panel: above other windows on every desktop, a utility window.
    bool panel = false;
    std::vector<std::string> start_scripts;  // run in the main frame before the page's own
    std::optional<std::filesystem::path> data_dir;
    std::function<void(bool finished)> on_page_load;  // started (false) or finished (true)
};

enum class WindowEventKind {
    CloseRequested,     // the handler decides; an unprevented close destroys the window
    ThemeChanged,       // `dark` holds the new theme
    ContentTerminated,  // the page's web process ended
    FocusLost,          // the window no longer has the keyboard focus
    QuitRequested,      // the user pressed the quit keys (Ctrl+Q) in the window
};

struct WindowEvent {
    WindowEventKind kind;
    std::string label;
    bool dark = false;
    bool close_prevented = false;  // set by the handler
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual void set_visible(bool visible) = 0;
};

struct TrayMenuItem {
    std::string id;
    std::string label;
};

struct TraySpec {
    std::string id;
    std::string title;
    std::optional<std::filesystem::path> icon;  // none: the shell's own icon
    std::vector<TrayMenuItem> menu;
    std::function<void(std::string_view item)> on_menu_item;
};

// What the shell reports of one window; a state it cannot tell is none.
struct WindowState {
    std::optional<std::string> title;
    std::optional<bool> visible;
    std::optional<bool> focused;
    std::optional<bool> minimized;
};

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The labels of every web view window, in no particular order.
    virtual std::vector<std::string> webview_labels() const = 0;
    // Every state none for a window that does not exist.
    virtual WindowState window_state(std::string_view label) const = 0;

    // Fails with the shell's sentence when a window of that label exists or cannot be made.
    virtual std::expected<void, std::string> create(const WindowSpec& spec) = 0;

    // Each step fails with the shell's sentence when the window is missing or refuses it.
    virtual std::expected<void, std::string> unminimize(std::string_view label) = 0;
    virtual std::expected<void, std::string> show(std::string_view label) = 0;
    virtual std::expected<void, std::string> hide(std::string_view label) = 0;
    virtual std::expected<void, std::string> focus(std::string_view label) = 0;
    virtual std::expected<void, std::string> reload(std::string_view label) = 0;
    // Moves the window with the pointer, as dragging its title bar does, while the button is
    // held.
    virtual std::expected<void, std::string> start_dragging(std::string_view label) {
        return std::unexpected("The window '" + std::string(label) + "' cannot be dragged here.");
    }

    // Whether the window's theme is dark; false for a missing window.
    virtual bool dark_theme(std::string_view label) const = 0;

    // The application-wide handler of the windows' events.
    virtual void set_event_handler(WindowEventHandler handler) = 0;

    virtual std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray(
        const TraySpec& spec) = 0;
};

// Running without a desktop: windows are not made and there is no tray.
class NoWindows final : public WindowHost {
public:
    std::vector<std::string> webview_labels() const override { return {}; }
    WindowState window_state(std::string_view) const override { return {}; }
    std::expected<void, std::string> create(const WindowSpec&) override { return {}; }
    std::expected<void, std::string> unminimize(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> show(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> hide(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> focus(std::string_view label) override {
        return missing(label);
    }
    std::expected<void, std::string> reload(std::string_view label) override {
        return missing(label);
    }
    bool dark_theme(std::string_view) const override { return false; }
    void set_event_handler(WindowEventHandler) override {}
    std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray(const TraySpec&) override {
        return std::unexpected(std::string("The application runs without a desktop session."));
    }

private:
    static std::expected<void, std::string> missing(std::string_view label) {
        return std::unexpected("There is no window '" + std::string(label) +
                               "': the application runs without windows.");
    }
};

}  // namespace wim_dax::shell
