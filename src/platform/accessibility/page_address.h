#pragma once

// Where a browser window shows the address of its page to assistive technologies: the URL of
// the web document on screen, or else the text of the address field in its tool bar.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace wim_dax::accessibility {

enum class NodeRole { Document, Entry, PasswordText, ToolBar, Other };

// One element of a window's accessibility tree, as the address search reads it.
class AccessibleNode {
public:
    virtual ~AccessibleNode() = default;
    // An entry is an editable text field; other text elements count as Other.
    virtual NodeRole role() = 0;
    // On screen: a tab in the background and a closed menu are not, nor are their parts.
    virtual bool showing() = 0;
    virtual int child_count() = 0;
    // Null when the child cannot be read.
    virtual std::unique_ptr<AccessibleNode> child(int index) = 0;
    // A document's own address; empty when it tells none.
    virtual std::string document_url() = 0;
    virtual std::string text() = 0;
};

// The address of the page shown in `window`: the first web page (http or https) on screen,
// else the first document on screen that tells an address, else the text of the first entry
// in a tool bar. A password field is never read. None when the search passes `deadline`.
std::optional<std::string> find_page_address(AccessibleNode& window,
                                             std::chrono::steady_clock::time_point deadline);

}  // namespace wim_dax::accessibility
