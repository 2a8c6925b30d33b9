#include "platform/accessibility/atspi_page_address.h"

#include <unistd.h>

#include "platform/accessibility/atspi_objects.h"
#include "platform/accessibility/page_address.h"

namespace wim_dax::accessibility {
namespace {

// A document names its address with one of these attributes: Firefox with the first,
// Chromium with the second. (libatspi takes the name as non-const but only reads it.)
constexpr const char* kAddressAttributes[] = {"DocURL", "URI"};

class AtspiNode final : public AccessibleNode {
public:
    explicit AtspiNode(GObjectPtr<AtspiAccessible> object) : object_(std::move(object)) {}

    NodeRole role() override {
        switch (atspi_accessible_get_role(object_.get(), nullptr)) {
            case ATSPI_ROLE_DOCUMENT_WEB:
                return NodeRole::Document;
            case ATSPI_ROLE_ENTRY:
            case ATSPI_ROLE_TEXT:
                return has(ATSPI_STATE_EDITABLE) ? NodeRole::Entry : NodeRole::Other;
            case ATSPI_ROLE_PASSWORD_TEXT:
                return NodeRole::PasswordText;
            case ATSPI_ROLE_TOOL_BAR:
                return NodeRole::ToolBar;
            default:
                return NodeRole::Other;
        }
    }

    bool showing() override { return has(ATSPI_STATE_SHOWING) && !has(ATSPI_STATE_DEFUNCT); }

    int child_count() override {
        return std::max(0, atspi_accessible_get_child_count(object_.get(), nullptr));
    }

    std::unique_ptr<AccessibleNode> child(int index) override {
        GObjectPtr<AtspiAccessible> child(
            atspi_accessible_get_child_at_index(object_.get(), index, nullptr));
        return child ? std::make_unique<AtspiNode>(std::move(child)) : nullptr;
    }

    std::string document_url() override {
        const GObjectPtr<AtspiDocument> document(
            atspi_accessible_get_document_iface(object_.get()));
        if (!document) {
            return {};
        }
        for (const char* name : kAddressAttributes) {
            const std::unique_ptr<gchar, GFreeDeleter> value(
                atspi_document_get_document_attribute_value(document.get(),
                                                            const_cast<gchar*>(name), nullptr));
            if (value && *value.get()) {
                return value.get();
            }
        }
        return {};
    }

    std::string text() override {
        const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(object_.get()));
        if (!text) {
            return {};
        }
        const std::unique_ptr<gchar, GFreeDeleter> value(
            atspi_text_get_text(text.get(), 0, -1, nullptr));
        return value ? value.get() : "";
    }

private:
    // One state read per element.
    bool has(AtspiStateType state) {
        if (!states_) {
            states_.reset(atspi_accessible_get_state_set(object_.get()));
        }
        return states_ && atspi_state_set_contains(states_.get(), state);
    }

    GObjectPtr<AtspiAccessible> object_;
    GObjectPtr<AtspiStateSet> states_;
};

// Chromium builds the tree of a window for assistive technologies when one first asks for an
// element's attributes; until then the window's children read as none.
void wake(AtspiAccessible* window) {
    if (GHashTable* attributes = atspi_accessible_get_attributes(window, nullptr)) {
        g_hash_table_unref(attributes);
    }
}

}  // namespace

std::optional<std::string> atspi_page_address(std::optional<pid_t> pid,
                                              std::chrono::steady_clock::time_point deadline) {
    std::optional<std::string> address;
    bool unanswered = false;
    visit_windows(
        [pid](pid_t owner) {
            return pid ? owner == *pid : owner != ::getpid() && owner != ::getppid();
        },
        [&](const AppWindow& listed) {
            if (!pid && !listed.active) {
                return false;
            }
            AtspiAccessible* window = listed.window;
            wake(window);
            AtspiNode node(GObjectPtr<AtspiAccessible>(ATSPI_ACCESSIBLE(g_object_ref(window))));
            address = find_page_address(node, deadline);
            return address.has_value() || std::chrono::steady_clock::now() > deadline;
        },
        unanswered);
    return address;
}

}  // namespace wim_dax::accessibility
