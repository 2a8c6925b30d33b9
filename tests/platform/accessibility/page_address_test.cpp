// The address search over small trees shaped as the browsers' windows are: Chromium's tool bar
// with its address field above the page, Firefox's background tabs and side bar documents.

#include "platform/accessibility/page_address.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wim_dax::accessibility {
namespace {

using namespace std::chrono_literals;

// Plain description of one accessible object and what lies below it. The defaults make a showing
// node of no special role, so button() needs no values and panel() sets children alone.
struct Tree {
    NodeRole role = NodeRole::Other;
    std::string url;   // documents
    std::string text;  // fields
    std::vector<Tree> children;
    bool showing = true;
};

Tree panel(std::vector<Tree> children) {
    return {.children = std::move(children)};
}
Tree tool_bar(std::vector<Tree> children, bool showing = true) {
    return {.role = NodeRole::ToolBar, .children = std::move(children), .showing = showing};
}
Tree field(std::string text) {
    return {.role = NodeRole::Entry, .text = std::move(text)};
}
Tree password(std::string text) {
    return {.role = NodeRole::PasswordText, .text = std::move(text)};
}
// Children of a document stand for its frames, as in the case about a frame's address.
Tree document(std::string url, bool showing = true, std::vector<Tree> children = {}) {
    return {.role = NodeRole::Document,
            .url = std::move(url),
            .children = std::move(children),
            .showing = showing};
}
Tree button() {
    return {};
}

// Reads the tree and notes whose text was read.
class FakeNode final : public AccessibleNode {
public:
    // Both arguments are kept as references, so the tree and the list must outlive the node.
    // Children get the same list, which lets the test look in one place at what was read anywhere
    // in the window.
    FakeNode(const Tree& tree, std::vector<std::string>& texts_read)
        : tree_(tree), texts_read_(texts_read) {}
    NodeRole role() override { return tree_.role; }
    bool showing() override { return tree_.showing; }
    int child_count() override { return static_cast<int>(tree_.children.size()); }
    // Each call makes a new node over the same stored subtree; at() throws on an index outside 0
    // to child_count() - 1.
    std::unique_ptr<AccessibleNode> child(int index) override {
        return std::make_unique<FakeNode>(tree_.children.at(index), texts_read_);
    }
    std::string document_url() override { return tree_.url; }
    std::string text() override {
        texts_read_.push_back(tree_.text);
        return tree_.text;
    }

private:
    const Tree& tree_;
    std::vector<std::string>& texts_read_;
};

struct AddressCase {
    std::string name;
    Tree window;
    std::optional<std::string> address;
    // GoogleTest finds this by argument-dependent lookup and prints the case name; without it a
    // failure would show the struct as raw bytes.
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
};

class BrowserAddressSearch : public ::testing::TestWithParam<AddressCase> {};

TEST_P(BrowserAddressSearch, FindsThePageOnScreen) {
    const AddressCase& c = GetParam();
    std::vector<std::string> texts_read;
    FakeNode window(c.window, texts_read);
    EXPECT_EQ(find_page_address(window, std::chrono::steady_clock::now() + 1s), c.address);
    // The password case holds the text "secret", so a search that reads the field is caught even
    // when it still returns the right address.
    for (const std::string& read : texts_read) {
        EXPECT_EQ(read.find("secret"), std::string::npos) << "a password field was read";
    }
}

// The address field sits in a panel inside the tool bar, so the search has to go below the bar's
// direct children to find it.
const Tree kChromiumToolBar =
    tool_bar({button(), button(), panel({button(), field("127.0.0.1:8765/page.html")})});

INSTANTIATE_TEST_SUITE_P(
    Windows, BrowserAddressSearch,
    ::testing::Values(
        AddressCase{
            "TheDocumentBeatsTheAddressField",
            panel({kChromiumToolBar, panel({document(" http://127.0.0.1:8765/page.html\n")})}),
            "http://127.0.0.1:8765/page.html"},
        AddressCase{
            "ABackgroundTabIsNotTheFrontPage",
            panel({document("https://old.example/", false), document("https://example.org/a")}),
            "https://example.org/a"},
        AddressCase{"AWebPageBeatsAnEarlierSideBar",
                    panel({document("chrome://browser/content/sidebar.xhtml"),
                           document("https://example.org/")}),
                    "https://example.org/"},
        AddressCase{"AnInternalPageAloneIsTheAddress",
                    panel({tool_bar({field("chrome://settings")}), document("chrome://settings/")}),
                    "chrome://settings/"},
        AddressCase{"AFramesAddressIsNotThePages",
                    panel({document("file:///home/u/a.html", true,
                                    {document("https://ads.example/frame")})}),
                    "file:///home/u/a.html"},
        AddressCase{"WithoutADocumentTheAddressFieldTells",
                    panel({tool_bar({button(), field("  example.org/docs ")}), panel({})}),
                    "example.org/docs"},
        AddressCase{"APasswordFieldInTheToolBarIsPassedOver",
                    panel({tool_bar({password("secret"), field("example.org")})}), "example.org"},
        AddressCase{"AFieldOutsideAToolBarIsNoAddress",
                    panel({panel({field("what I searched for")})}), std::nullopt},
        AddressCase{"AHiddenToolBarIsNotRead", panel({tool_bar({field("example.org")}, false)}),
                    std::nullopt},
        AddressCase{"AnEmptyAddressFieldIsNone", panel({tool_bar({field("  ")})}), std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(BrowserAddressSearchTime, NoAddressOnceTheDeadlineHasPassed) {
    // Named rather than passed as a temporary, since FakeNode refers to it. It holds a shown
    // document and a filled address field, so an empty result can come from the deadline alone.
    const Tree window = panel({kChromiumToolBar, document("https://example.org/")});
    std::vector<std::string> texts_read;
    FakeNode node(window, texts_read);
    EXPECT_EQ(find_page_address(node, std::chrono::steady_clock::now() - 1ms), std::nullopt);
}

}  // namespace
}  // namespace wim_dax::accessibility
