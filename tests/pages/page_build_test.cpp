// The pages as the build writes them and the program embeds them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "ui/asset_table.h"

namespace wim_dax::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kPages = WIM_DAX_BUILT_PAGES;

// Reads in binary so that the bytes can be compared with the embedded copy as they are. A file
// that can't be opened gives an empty string and no error, which is why the page test asserts on
// emptiness before it counts anything.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count(const std::string& text, const std::regex& pattern) {
    return std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                         std::sregex_iterator());
}

TEST(PageBuild, ThreePagesWithoutInlineScriptsAndOneNoncedStyleInTheOverlayAndDetail) {
    const std::regex script("<script\\b[^>]*>");
    // Asks for a src and for the closing tag right after the opening one, so a script with a body
    // doesn't match. One match here and one for the plain script pattern together prove that the
    // page's single script is external.
    const std::regex external_script("<script\\b[^>]*\\bsrc=\"[^\"]+\"[^>]*></script>");
    const std::regex style("<style\\b[^>]*>");
    const std::regex nonced_style("<style nonce=\"__WIM_DAX_STYLE_NONCE__\">");
    const std::regex style_attribute("<[^>]+\\sstyle=");
    const std::regex handler_attribute("<[^>]+\\son[a-z]+=");
    const struct {
        const char* page;
        std::size_t styles;
    } cases[] = {
        {"index.html", 0},
        {"src/overlay/index.html", 1},
        {"src/detail/index.html", 0},
    };
    for (const auto& c : cases) {
        const auto html = read_file(kPages / c.page);
        // An empty page has no matches, which would satisfy the checks that expect zero, so the
        // test stops here.
        ASSERT_FALSE(html.empty()) << c.page;
        EXPECT_EQ(count(html, script), 1u) << c.page;
        EXPECT_EQ(count(html, external_script), 1u) << c.page << ": only its module, by src";
        EXPECT_EQ(count(html, style), c.styles) << c.page;
        // The same count as for the plain style pattern means that no style tag lacks the nonce
        // placeholder.
        EXPECT_EQ(count(html, nonced_style), c.styles) << c.page;
        EXPECT_EQ(count(html, style_attribute), 0u) << c.page;
        EXPECT_EQ(count(html, handler_attribute), 0u) << c.page;
    }
}

TEST(PageBuild, SixteenLanguagesEachInABundleOfItsOwnAndEveryFileHashed) {
    const std::set<std::string> want{"zh", "zh-TW", "es", "fr", "de", "ja", "ko", "vi",
                                     "pl", "it",    "ru", "uk", "pt", "cs", "tr", "ar"};
    // The hash has a fixed length, so the captured part may hold hyphens itself:
    // "locale-zh-TW-Ab12Cd34.js" gives "zh-TW", not "zh".
    const std::regex locale("locale-(.+)-[A-Za-z0-9_-]{8}\\.js");
    const std::regex hashed(".+-[A-Za-z0-9_-]{8}\\.[a-z0-9]+");
    std::set<std::string> found;
    for (const auto& item : fs::directory_iterator(kPages / "assets")) {
        const auto name = item.path().filename().string();
        EXPECT_TRUE(std::regex_match(name, hashed)) << name;
        if (std::smatch match; std::regex_match(name, match, locale)) {
            // A second bundle for a language already found makes the insert answer false, which
            // the set comparison at the end could not show.
            EXPECT_TRUE(found.insert(match[1]).second) << name;
            // A resource of its own: the keys are English's, the texts the language's.
            const auto bundle = read_file(item.path());
            // An unreadable bundle fails here; the next check alone would pass on empty text.
            EXPECT_NE(bundle.find("stillLoading"), std::string::npos) << name;
            EXPECT_EQ(bundle.find("Settings are still loading."), std::string::npos) << name;
        }
    }
    // Compares whole sets, so an extra language fails as well as a missing one.
    EXPECT_EQ(found, want);
}

// The size the pages add to the program, against a budget of 1.86 MB.
TEST(PageBuild, TheCompressedTableFitsItsBudget) {
    std::size_t compressed = 0;
    std::size_t files = 0;
    for (const auto& asset : embedded_asset_table().assets) {
        compressed += asset.compressed.size();
        files += asset.size;
    }
    RecordProperty("brotli_bytes", std::to_string(compressed));
    std::printf("page table: %zu entries, %zu bytes, %zu bytes compressed\n",
                embedded_asset_table().assets.size(), files, compressed);
    EXPECT_LT(compressed, 1'860'000u);
    // Asserted because the next line dereferences a lookup of the same path.
    ASSERT_NE(embedded_entry(embedded_asset_table(), "/index.html"), nullptr);
    EXPECT_EQ(*find_embedded_asset("/index.html"), read_file(kPages / "index.html"));
}

}  // namespace
}  // namespace wim_dax::ui
