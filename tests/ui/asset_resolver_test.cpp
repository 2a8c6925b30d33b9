/*
 * Checks how a request target becomes an answer: which embedded entry it finds, which content type
 * it gets and which content policy goes with it. Each answer comes from a resolver built by one
 * helper over the placeholder pages, so no server or socket is involved. Pages with nonces differ
 * from one answer to the next, so two small text helpers either blank the nonces for comparing
 * bodies or pick one out to look for in the policy. The last test calls the policy builder
 * directly with sources of its own.
 */
#include "ui/asset_resolver.h"

#include <gtest/gtest.h>

#include "manifest/app_manifest.h"
#include "support/placeholder_pages.h"
#include "ui/asset_table.h"
#include "ui/content_policy.h"

namespace wim_dax::ui {
namespace {

// Builds a new resolver on each call. It only points to the asset table, which therefore has to
// outlive it.
AssetResolver shipped() {
    return {std::string(manifest::content_security_policy()), {}, &placeholder_asset_table()};
}

// The text with the value of every nonce attribute emptied.
std::string without_nonces(std::string text) {
    constexpr std::string_view kAttribute = "nonce=\"";
    // The search goes on just behind the last match. Erasing a value shortens the text after that
    // point only, so no attribute is skipped and the loop ends.
    for (auto at = text.find(kAttribute); at != std::string::npos;
         at = text.find(kAttribute, at + 1)) {
        const auto value = at + kAttribute.size();
        text.erase(value, text.find('"', value) - value);
    }
    return text;
}

// The value of the first nonce attribute.
std::string first_nonce(const std::string& text) {
    // The text must hold a nonce attribute. A failed search is not checked for, and the result
    // would then be some unrelated piece of the text.
    constexpr std::string_view kAttribute = "nonce=\"";
    const auto value = text.find(kAttribute) + kAttribute.size();
    return text.substr(value, text.find('"', value) - value);
}

TEST(AssetResolver, RequestTargetsFindTheirEntries) {
    // Query and fragment are cut off, and percent escapes are decoded before the lookup, so "%2F"
    // acts as a slash. A folder finds its index.html with or without the final slash, and a
    // missing ".html" is added. Whatever finds nothing gets the main page and no error, including
    // bytes that are not valid UTF-8.
    const struct {
        const char* target;
        const char* entry;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/assets/placeholder.js?x=1#y", "/assets/placeholder.js"},
        {"/src/detail/", "/src/detail/index.html"},
        {"/src/detail", "/src/detail/index.html"},
        {"/src%2Fdetail%2Findex.html", "/src/detail/index.html"},
        {"/src/overlay/index", "/src/overlay/index.html"},
        {"/no/such/file.js", "/index.html"},
        {"/%ff%fe", "/index.html"},
    };
    for (const auto& c : cases) {
        const auto asset = resolve_asset(shipped(), c.target);
        ASSERT_TRUE(asset) << c.target;
        // Pages get fresh nonces: compare with them and their placeholders taken out.
        EXPECT_EQ(
            without_nonces(asset->body),
            without_nonces(std::string(*find_embedded_asset(placeholder_asset_table(), c.entry))))
            << c.target;
    }
}

TEST(AssetResolver, ContentTypesComeFromContentThenFromTheRequestedExtension) {
    // Content wins over the extension: HTML under a .js name is text/html, and WebP bytes are
    // recognised under .bin. The .svg extension is the exception and is decided without looking at
    // the content. The WebP sample needs its explicit length of 16, because a C string would end
    // at the first zero byte. With neither known content nor an extension the type is
    // application/octet-stream.
    const struct {
        const char* path;
        std::string_view content;
        const char* mime;
    } cases[] = {
        {"/no/such/file.js", "<!doctype html><html></html>", "text/html"},
        {"/assets/app.js", "export const x = 1;", "text/javascript"},
        {"/assets/app.css", "body { margin: 0 }", "text/css"},
        {"/assets/bg.bin", std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"/assets/logo.svg", "<html>not sniffed for svg</html>", "image/svg+xml"},
        {"/assets/blob", "plain words", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(asset_mime_type(c.path, c.content), c.mime) << c.path;
    }
}

TEST(AssetResolver, EachPageAnswerDrawsNoncesThatItsPolicyNames) {
    const auto first = resolve_asset(shipped(), "/src/overlay/index.html");
    const auto second = resolve_asset(shipped(), "/src/overlay/index.html");
    ASSERT_TRUE(first && second);
    const auto a = first_nonce(first->body);
    const auto b = first_nonce(second->body);
    EXPECT_FALSE(a.empty());
    // The nonce is a plain decimal number, so it needs no escaping in the page or in the policy.
    EXPECT_EQ(a.find_first_not_of("0123456789"), std::string::npos) << a;
    EXPECT_NE(a, b);
    ASSERT_TRUE(first->content_policy);
    // The closing quote and semicolon in the searched text show that the nonce is the last source
    // of style-src.
    EXPECT_NE(first->content_policy->find("style-src 'self' 'unsafe-inline' 'nonce-" + a + "';"),
              std::string::npos)
        << *first->content_policy;
    // The first policy must not allow the nonce of the second answer, or a nonce would hold for
    // more than one page load.
    EXPECT_EQ(first->content_policy->find(b), std::string::npos);

    const auto main_page = resolve_asset(shipped(), "/");
    ASSERT_TRUE(main_page && main_page->content_policy);
    EXPECT_EQ(*main_page->content_policy, manifest::content_security_policy())
        << "a page without nonces or hashes keeps the configured policy";
    // A stylesheet is not a page and gets no policy at all.
    EXPECT_FALSE(resolve_asset(shipped(), "/assets/placeholder.css")->content_policy);
}

TEST(ContentPolicy, SourcesAreAddedAfterSelfInTheDirectivesTheyBelongTo) {
    const PolicySources sources{.style_nonces = {7},
                                .script_nonces = {},
                                .style_hashes = {},
                                .script_hashes = {"'sha256-abc'"}};
    // The number 7 becomes 'nonce-7', while hashes come already quoted and are copied as they are.
    // The existing script-src keeps its 'none' and gains 'self' before the hash. The policy has no
    // style-src, so one is appended at the end, and default-src stays untouched.
    EXPECT_EQ(page_content_policy("default-src 'self'; script-src 'none'", sources),
              "default-src 'self'; script-src 'none' 'self' 'sha256-abc'; "
              "style-src 'self' 'nonce-7'");
    // Without sources nothing is added, not even a missing style-src.
    EXPECT_EQ(page_content_policy("script-src 'self'", {}), "script-src 'self'");
}

}  // namespace
}  // namespace wim_dax::ui
