#include "platform/accessibility/page_address.h"

#include "platform/text/trim.h"

namespace wim_dax::accessibility {
namespace {

constexpr int kMaxDepth = 64;
constexpr int kMaxVisited = 4000;

bool is_web_address(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

class Search {
public:
    explicit Search(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

    // Depth first over what is on screen; true once a web page is found or time is up.
    bool visit(AccessibleNode& node, int depth, bool in_tool_bar) {
        if (depth > kMaxDepth || ++visited_ > kMaxVisited) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline_) {
            timed_out_ = true;
            return true;
        }
        if (!node.showing()) {
            return false;
        }
        const NodeRole role = node.role();
        if (role == NodeRole::Document) {
            const std::string url(text::trim_ascii(node.document_url()));
            if (is_web_address(url)) {
                web_page_ = url;
                return true;
            }
            // A document's inner frames are parts of its page, not the page.
            if (!url.empty()) {
                other_document_ = other_document_.value_or(url);
                return false;
            }
        }
        if (role == NodeRole::Entry) {
            if (in_tool_bar && !address_field_) {
                address_field_ = std::string(text::trim_ascii(node.text()));
            }
            return false;
        }
        if (role == NodeRole::PasswordText) {
            return false;
        }
        const bool tool_bar = in_tool_bar || role == NodeRole::ToolBar;
        const int children = node.child_count();
        for (int i = 0; i < children; ++i) {
            std::unique_ptr<AccessibleNode> child = node.child(i);
            if (child && visit(*child, depth + 1, tool_bar)) {
                return true;
            }
        }
        return false;
    }

    std::optional<std::string> address() {
        if (timed_out_) {
            return std::nullopt;
        }
        if (web_page_) {
            return web_page_;
        }
        if (other_document_) {
            return other_document_;
        }
        if (!address_field_ || address_field_->empty()) {
            return std::nullopt;
        }
        return address_field_;
    }

private:
    std::chrono::steady_clock::time_point deadline_;
    int visited_ = 0;
    bool timed_out_ = false;
    std::optional<std::string> web_page_;
    std::optional<std::string> other_document_;
    std::optional<std::string> address_field_;
};

}  // namespace

std::optional<std::string> find_page_address(AccessibleNode& window,
                                             std::chrono::steady_clock::time_point deadline) {
    Search search(deadline);
    search.visit(window, 0, false);
    return search.address();
}

}  // namespace wim_dax::accessibility
