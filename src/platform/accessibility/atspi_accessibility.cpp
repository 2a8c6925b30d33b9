#include "platform/accessibility/atspi_accessibility.h"

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <atspi/atspi.h>
#include <gio/gio.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/accessibility/atspi_objects.h"
#include "platform/accessibility/atspi_page_address.h"
#include "platform/accessibility/session_bus.h"
#include "platform/accessibility/x11_primary.h"
#include "platform/process/process_tree.h"
#include "platform/x11/display.h"

namespace wim_dax::accessibility {
namespace {

using namespace std::chrono_literals;

constexpr int kMaxDepth = 64;
constexpr int kMaxVisited = 4000;
constexpr auto kPrimaryTimeout = 500ms;
constexpr auto kPollStep = 10ms;
// Each call to another application waits at most this long, also while it is starting.
constexpr gint kMethodTimeoutMs = 250;

// The context AT-SPI events are dispatched on; observers iterate it.
GMainContext* atspi_context() {
    static GMainContext* context = g_main_context_new();
    return context;
}

// One search for the focused element. libatspi reports a failed state read as a defunct
// element and a failed child read as no child, without an error.
struct Search {
    int visited = 0;
    bool unanswered = false;
};

// The focused descendant of `root` that offers text, depth first.
GObjectPtr<AtspiAccessible> find_focused_text(AtspiAccessible* root, int depth, Search& search) {
    if (depth > kMaxDepth || ++search.visited > kMaxVisited) {
        return nullptr;
    }
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(root));
    if (!states || atspi_state_set_contains(states.get(), ATSPI_STATE_DEFUNCT)) {
        search.unanswered = true;
        return nullptr;
    }
    if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) && ATSPI_IS_TEXT(root) &&
        GObjectPtr<AtspiText>(atspi_accessible_get_text_iface(root))) {
        return GObjectPtr<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(root)));
    }
    const gint children = atspi_accessible_get_child_count(root, nullptr);
    search.unanswered = search.unanswered || children < 0;
    for (gint i = 0; i < children; ++i) {
        const GObjectPtr<AtspiAccessible> child(
            atspi_accessible_get_child_at_index(root, i, nullptr));
        if (!child) {
            search.unanswered = true;
            continue;
        }
        if (auto found = find_focused_text(child.get(), depth + 1, search)) {
            return found;
        }
    }
    return nullptr;
}

// One search of the focused text object of `pid`, or of the desktop: there the active windows
// alone while any window is active, since an inactive one keeps the focus the user left in it,
// and never a window of `own_app`'s processes unless it is active. This process's own windows
// are never searched: their answers would come from its main thread.
GObjectPtr<AtspiAccessible> search_focused_text(std::optional<pid_t> pid,
                                                std::optional<pid_t> own_app, Search& search) {
    GObjectPtr<AtspiAccessible> found;
    bool active_seen = false;
    visit_windows(
        [pid](pid_t owner) { return owner != ::getpid() && (!pid || owner == *pid); },
        [&](const AppWindow& listed) {
            active_seen = active_seen || listed.active;
            if (!pid && !listed.active &&
                (active_seen || (own_app && process::descends_from(listed.owner, *own_app)))) {
                return false;
            }
            search.visited = 0;
            found = find_focused_text(listed.window, 0, search);
            return found != nullptr;
        },
        search.unanswered);
    return found;
}

// The focused text object, searched once more when a search that found none lacked an answer.
GObjectPtr<AtspiAccessible> focused_text_of(std::optional<pid_t> pid,
                                            std::optional<pid_t> own_app) {
    Search first;
    if (auto found = search_focused_text(pid, own_app, first); found || !first.unanswered) {
        return found;
    }
    Search second;
    return search_focused_text(pid, own_app, second);
}

// Whether the accessibility bus answers.
bool accessibility_bus_answers() {
    if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) {
        return connect_to_bus(address) != nullptr;
    }
    const GObjectPtr<GDBusConnection> session = connect_to_session_bus();
    if (!session) {
        return false;
    }
    const std::optional<std::string> address = accessibility_bus_address(session.get());
    return address && connect_to_bus(address->c_str()) != nullptr;
}

// Whether the bus answers now; libatspi is connected on the first yes.
bool ensure_atspi() {
    if (!accessibility_bus_answers()) {
        return false;
    }
    static std::once_flag connected;
    std::call_once(connected, [] {
        std::lock_guard lock(atspi_mutex());
        atspi_init();
        atspi_set_main_context(atspi_context());
        atspi_set_timeout(kMethodTimeoutMs, kMethodTimeoutMs);
    });
    return true;
}

class TextElement final : public FocusedElement {
public:
    explicit TextElement(GObjectPtr<AtspiAccessible> object) : object_(std::move(object)) {}
    ~TextElement() override {
        std::lock_guard lock(atspi_mutex());
        object_.reset();
    }
    TextElement(const TextElement&) = delete;
    TextElement& operator=(const TextElement&) = delete;

    SelectedTextRead selected_text() override {
        std::lock_guard lock(atspi_mutex());
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object_.get()));
        if (!text) {
            return {.kind = SelectedTextRead::Kind::Unsupported};
        }
        const auto [selections, count_error] = call_retrying_time_out(
            [&text](GError** slot) { return atspi_text_get_n_selections(text.get(), slot); });
        if (count_error) {
            return {.kind = SelectedTextRead::Kind::Unsupported, .error_code = count_error->code};
        }
        if (selections <= 0) {
            return {};
        }
        const auto [range, range_error] = call_retrying_time_out(
            [&text](GError** slot) { return atspi_text_get_selection(text.get(), 0, slot); });
        if (range_error || !range) {
            return {.kind = SelectedTextRead::Kind::Unsupported,
                    .error_code = range_error ? range_error->code : 0};
        }
        const gint start = range->start_offset;
        const gint end = range->end_offset;
        g_boxed_free(ATSPI_TYPE_RANGE, range);
        if (start >= end) {
            return {};
        }
        auto [selected, error] = call_retrying_time_out([&text, start, end](GError** slot) {
            return atspi_text_get_text(text.get(), start, end, slot);
        });
        const std::unique_ptr<gchar, GFreeDeleter> owned(selected);
        if (error || !owned) {
            return {.kind = SelectedTextRead::Kind::Unsupported,
                    .error_code = error ? error->code : 0};
        }
        return {.kind = SelectedTextRead::Kind::Text, .text = owned.get()};
    }

    AttributeRead read_text_attribute(TextAttribute attribute) override {
        if (attribute == TextAttribute::SelectedText) {
            SelectedTextRead read = selected_text();
            if (read.kind == SelectedTextRead::Kind::Text) {
                return {.text = std::move(read.text)};
            }
            return {.error_code = read.error_code};
        }
        std::lock_guard lock(atspi_mutex());
        return attribute == TextAttribute::Value ? whole_text() : name();
    }

    std::optional<ElementIdentity> identity() override {
        std::lock_guard lock(atspi_mutex());
        const AtspiObject* object = ATSPI_OBJECT(object_.get());
        if (!object->app || !object->app->bus_name || !object->path) {
            return std::nullopt;
        }
        return ElementIdentity{.bus_name = object->app->bus_name, .path = object->path};
    }

    std::optional<pid_t> process_id() override {
        std::lock_guard lock(atspi_mutex());
        return process_of(object_.get());
    }

    bool is_secret() override {
        std::lock_guard lock(atspi_mutex());
        return atspi_accessible_get_role(object_.get(), nullptr) == ATSPI_ROLE_PASSWORD_TEXT;
    }

    AtspiAccessible* object() const { return object_.get(); }

private:
    // Under the AT-SPI lock.
    AttributeRead whole_text() {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object_.get()));
        if (!text) {
            return {};
        }
        return text_read(call_retrying_time_out(
            [&text](GError** slot) { return atspi_text_get_text(text.get(), 0, -1, slot); }));
    }

    AttributeRead name() {
        return text_read(call_retrying_time_out(
            [this](GError** slot) { return atspi_accessible_get_name(object_.get(), slot); }));
    }

    static AttributeRead text_read(std::pair<gchar*, GErrorPtr> answer) {
        const std::unique_ptr<gchar, GFreeDeleter> text(answer.first);
        if (answer.second || !text) {
            return {.error_code = answer.second ? answer.second->code : 0};
        }
        return {.text = std::string(text.get())};
    }

    GObjectPtr<AtspiAccessible> object_;
};

// The PRIMARY selection of an application that owns it.
class PrimaryElement final : public FocusedElement {
public:
    explicit PrimaryElement(pid_t owner) : owner_(owner) {}

    AttributeRead read_text_attribute(TextAttribute attribute) override {
        if (attribute != TextAttribute::SelectedText) {
            return {};
        }
        SelectedTextRead read = selected_text();
        if (read.kind != SelectedTextRead::Kind::Text) {
            return {};
        }
        return {.text = std::move(read.text)};
    }
    std::optional<ElementIdentity> identity() override { return std::nullopt; }
    std::optional<pid_t> process_id() override { return owner_; }
    bool is_secret() override { return false; }

    SelectedTextRead selected_text() override {
        auto display = platform::x11::XDisplay::open();
        if (!display) {
            return {};
        }
        std::optional<std::string> text = read_primary_text(display->get(), kPrimaryTimeout);
        if (!text || text->empty()) {
            return {};
        }
        return {.kind = SelectedTextRead::Kind::Text, .text = std::move(*text)};
    }

private:
    pid_t owner_;
};

std::string_view event_type(Notification notification) {
    switch (notification) {
        case Notification::ApplicationDeactivated:
            return "window:deactivate";
        case Notification::FocusedUIElementChanged:
            return "object:state-changed:focused";
        case Notification::FocusedWindowChanged:
            return "window:activate";
        case Notification::SelectedTextChanged:
            return "object:text-selection-changed";
        case Notification::ValueChanged:
            return "object:text-changed";
    }
    return "";
}

bool concerns_element(Notification notification) {
    return notification == Notification::SelectedTextChanged ||
           notification == Notification::ValueChanged;
}

class AtspiObserver final : public SelectionObserver {
public:
    AtspiObserver(pid_t pid, AtspiAccessible* element, platform::x11::XDisplay display)
        : pid_(pid),
          element_(element ? ATSPI_ACCESSIBLE(g_object_ref(element)) : nullptr),
          display_(std::move(display)) {
        Display* x = display_.get();
        const Window root = DefaultRootWindow(x);
        active_window_atom_ = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        XSelectInput(x, root, PropertyChangeMask);
        int error_base = 0;
        xfixes_ = XFixesQueryExtension(x, &xfixes_event_base_, &error_base);
        XFlush(x);
    }

    ~AtspiObserver() override {
        std::lock_guard lock(atspi_mutex());
        for (auto& [type, listener] : listeners_) {
            atspi_event_listener_deregister(listener.get(), type.c_str(), nullptr);
        }
        listeners_.clear();
        element_.reset();
    }

    std::expected<void, int> add_notification(Notification notification,
                                              std::function<void()> callback) override {
        if (!element_ && concerns_element(notification)) {
            // PRIMARY: a new owner or a new selection of the same owner.
            if (xfixes_) {
                XFixesSelectSelectionInput(
                    display_.get(), DefaultRootWindow(display_.get()), XA_PRIMARY,
                    XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                        XFixesSelectionClientCloseNotifyMask);
                XFlush(display_.get());
            }
            callbacks_[notification] = std::move(callback);
            return {};
        }
        const std::string type(event_type(notification));
        std::lock_guard lock(atspi_mutex());
        auto registration = std::make_unique<Registration>(this, notification);
        GObjectPtr<AtspiEventListener> listener(
            atspi_event_listener_new(&AtspiObserver::on_event, registration.get(), nullptr));
        GError* raw = nullptr;
        const bool registered = atspi_event_listener_register(listener.get(), type.c_str(), &raw);
        const GErrorPtr error(raw);
        if (!registered) {
            return std::unexpected(error ? error->code : -1);
        }
        listeners_.emplace_back(type, std::move(listener));
        registrations_.push_back(std::move(registration));
        callbacks_[notification] = std::move(callback);
        return {};
    }

    void run_slice(std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        do {
            {
                std::lock_guard lock(atspi_mutex());
                while (g_main_context_iteration(atspi_context(), FALSE)) {
                }
            }
            read_x_events();
            if (!fired_.empty()) {
                deliver();
                return;
            }
            std::this_thread::sleep_for(kPollStep);
        } while (std::chrono::steady_clock::now() < deadline);
    }

private:
    struct Registration {
        AtspiObserver* observer;
        Notification notification;
    };

    // Runs under the AT-SPI lock, inside the iteration of run_slice.
    static void on_event(AtspiEvent* event, void* data) {
        const auto* registration = static_cast<Registration*>(data);
        AtspiObserver& self = *registration->observer;
        const bool matches = concerns_element(registration->notification)
                                 ? event->source == self.element_.get()
                                 : process_of(event->source) == self.pid_;
        if (matches) {
            self.fired_.push_back(registration->notification);
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    void read_x_events() {
        Display* x = display_.get();
        while (!display_.connection_lost() && XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == active_window_atom_) {
                fired_.push_back(Notification::FocusedWindowChanged);
            } else if (xfixes_ && event.type == xfixes_event_base_ + XFixesSelectionNotify) {
                fired_.push_back(Notification::SelectedTextChanged);
            }
        }
    }

    void deliver() {
        const std::vector<Notification> fired = std::move(fired_);
        fired_.clear();
        for (const Notification notification : fired) {
            if (const auto found = callbacks_.find(notification); found != callbacks_.end()) {
                found->second();
            }
        }
    }

    pid_t pid_;
    GObjectPtr<AtspiAccessible> element_;  // none: the PRIMARY selection
    platform::x11::XDisplay display_;
    Atom active_window_atom_ = None;
    bool xfixes_ = false;
    int xfixes_event_base_ = 0;
    std::vector<std::pair<std::string, GObjectPtr<AtspiEventListener>>> listeners_;
    // Outlive the listeners: the destructor deregisters those first.
    std::vector<std::unique_ptr<Registration>> registrations_;
    std::map<Notification, std::function<void()>> callbacks_;
    std::vector<Notification> fired_;
};

}  // namespace

std::mutex& atspi_mutex() {
    static std::mutex mutex;
    return mutex;
}

bool visit_windows(const std::function<bool(pid_t owner)>& wanted,
                   const std::function<bool(const AppWindow& window)>& visit, bool& unanswered) {
    const GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return false;
    }
    struct Listed {
        GObjectPtr<AtspiAccessible> window;
        pid_t owner;
        bool active;
    };
    std::vector<Listed> windows;
    const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
    unanswered = unanswered || apps < 0;
    for (gint a = 0; a < apps; ++a) {
        const GObjectPtr<AtspiAccessible> app(
            atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
        const std::optional<pid_t> owner = app ? process_of(app.get()) : std::nullopt;
        if (!owner || !wanted(*owner)) {
            continue;
        }
        const gint count = atspi_accessible_get_child_count(app.get(), nullptr);
        unanswered = unanswered || count < 0;
        for (gint w = 0; w < count; ++w) {
            GObjectPtr<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(app.get(), w, nullptr));
            if (!window) {
                unanswered = true;
                continue;
            }
            const bool active = has_state(window.get(), ATSPI_STATE_ACTIVE);
            windows.push_back({std::move(window), *owner, active});
        }
    }
    // An inactive window keeps the focus it had when the user left it.
    std::stable_partition(windows.begin(), windows.end(),
                          [](const Listed& listed) { return listed.active; });
    for (const Listed& listed : windows) {
        if (visit({listed.window.get(), listed.owner, listed.active})) {
            return true;
        }
    }
    return false;
}

bool AtspiAccessibility::is_trusted() {
    return ensure_atspi();
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
AtspiAccessibility::read_focused_element(pid_t pid) {
    if (!ensure_atspi()) {
        return std::unexpected(
            "Accessibility permission is required for automatic selection editing.");
    }
    {
        std::lock_guard lock(atspi_mutex());
        if (auto text = focused_text_of(pid, own_app_)) {
            return std::make_unique<TextElement>(std::move(text));
        }
    }
    auto display = platform::x11::XDisplay::open();
    if (display && primary_owner_pid(display->get()) == pid) {
        return std::make_unique<PrimaryElement>(pid);
    }
    return nullptr;
}

std::expected<std::unique_ptr<FocusedElement>, std::string>
AtspiAccessibility::read_desktop_focused_element() {
    if (!ensure_atspi()) {
        return std::unexpected("The accessibility bus does not answer.");
    }
    std::lock_guard lock(atspi_mutex());
    if (auto text = focused_text_of(std::nullopt, own_app_)) {
        return std::make_unique<TextElement>(std::move(text));
    }
    return nullptr;
}

std::unique_ptr<SelectionObserver> AtspiAccessibility::create_observer(pid_t pid,
                                                                       FocusedElement& element) {
    auto display = platform::x11::XDisplay::open();
    if (!display) {
        return nullptr;
    }
    auto* text = dynamic_cast<TextElement*>(&element);
    return std::make_unique<AtspiObserver>(pid, text ? text->object() : nullptr,
                                           std::move(*display));
}

std::expected<std::optional<std::string>, std::string> AtspiAccessibility::read_page_address(
    std::optional<pid_t> pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!ensure_atspi()) {
        return std::unexpected("The accessibility bus does not answer.");
    }
    std::lock_guard lock(atspi_mutex());
    return atspi_page_address(pid, deadline);
}

}  // namespace wim_dax::accessibility
