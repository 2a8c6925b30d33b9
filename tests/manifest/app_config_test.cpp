/*
 * Pins the application's configuration to literal values, so that a change to the security policy,
 * version, updater or bundle data has to be made here too. The tests read app_config() and, for
 * the version, also the generated context, which must agree with it. Two helpers do the parsing:
 * split cuts the policy into directives and the key file into lines, and base64_decoded unwraps
 * the updater's public key, which is encoded twice. Size assertions come before indexing, so a
 * malformed value ends the test instead of reading out of bounds.
 */
#include "manifest/app_config.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "app/generated_context.h"
#include "platform/shell/semantic_version.h"

namespace wim_dax::manifest {
namespace {

// Empty pieces are kept: "a\nb\n" gives "a", "b" and "", and an empty text gives one empty piece.
// The separator must not be empty, or start would never advance.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        // For the last piece end is npos, and substr cuts the oversized length down to what is
        // left.
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + separator.size();
    }
}

// The text needs at least two characters, because the padding is counted in the last two.
// Undecodable text gives an empty string, which the callers notice through their size checks.
std::string base64_decoded(const std::string& text) {
    std::string bytes(text.size(), '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) {
        return {};
    }
    // EVP_DecodeBlock returns three bytes for every four characters and counts padding as zero
    // bytes. "QQ==" yields 3, and taking off the two '=' leaves the single byte "A".
    const auto padding = std::count(text.end() - 2, text.end(), '=');
    bytes.resize(static_cast<std::size_t>(size - padding));
    return bytes;
}

TEST(AppConfig, ThePolicyHasTenDirectivesInOrderInlineStylesOnlyAndNoEval) {
    const auto policy = app_config().content_security_policy;
    // Splitting on the semicolon together with its space means that a missing space would merge
    // two directives and fail the count.
    const auto directives = split(policy, "; ");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"default-src", "'self'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data: blob:"},
        {"media-src", "'self' data: blob:"},
        {"font-src", "'self' data:"},
        {"connect-src", "'self' ipc: http://ipc.localhost https://huggingface.co https://*.hf.co"},
        {"object-src", "'none'"},
        {"base-uri", "'none'"},
        {"frame-ancestors", "'none'"},
    };
    ASSERT_EQ(directives.size(), expected.size()) << policy;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(directives[i], expected[i].first + " " + expected[i].second);
        // States the rule apart from the table: if someone edits an expected value to allow inline
        // code elsewhere, this check still fails.
        const bool inline_styles = directives[i].find("'unsafe-inline'") != std::string::npos;
        EXPECT_EQ(inline_styles, expected[i].first == "style-src") << directives[i];
    }
    // A bare "eval" also catches longer keywords that contain it, such as 'unsafe-eval'.
    EXPECT_EQ(policy.find("eval"), std::string::npos);
    EXPECT_FALSE(policy.ends_with(";"));
    EXPECT_EQ(policy.find("  "), std::string::npos);
}

TEST(AppConfig, TheVersionReadsBackFromTheConfigurationAndThePackageIdentity) {
    const auto config = app_config();
    EXPECT_EQ(config.version, "1.0.21");
    EXPECT_EQ(config.product_name, "Wim Dax");
    EXPECT_EQ(config.identifier, "com.tavrolin.wimdax");
    const auto context = app::generated_context();
    ASSERT_TRUE(context) << context.error();
    // The version appears as text and as numbers, so raising it means changing the literals in
    // this test together.
    EXPECT_EQ(context->package.version, (shell::SemanticVersion{1, 0, 21, "", ""}));
    EXPECT_EQ(context->package.name, "Wim Dax");
    EXPECT_TRUE(context->package.authors.starts_with("Tav Rolin:"));
    EXPECT_EQ(context->config.version, "1.0.21");

    const struct {
        const char* text;
        bool valid;
    } versions[] = {{"1.0.21-beta.2+build.7", true},
                    {"0.0.0", true},
                    {"1.0", false},
                    {"01.0.0", false},
                    {"1.0.x", false},
                    {"1.0.21-", false},
                    {"", false},
                    {"1.0.0.0", false}};
    // The refused rows cover a missing part, a leading zero, a letter, an empty pre-release after
    // the dash, empty text and a fourth part. The error repeats the input in quotes, even when it
    // is empty.
    for (const auto& v : versions) {
        const auto parsed = shell::parse_semantic_version(v.text);
        EXPECT_EQ(parsed.has_value(), v.valid) << v.text;
        if (!parsed) {
            EXPECT_EQ(parsed.error(), std::string("\"") + v.text + "\" is not a semantic version");
        }
    }
    // The dash opens the pre-release and the plus ends it, so neither sign is part of the stored
    // labels.
    const auto labelled = shell::parse_semantic_version("1.0.21-beta.2+build.7");
    EXPECT_EQ(labelled->pre_release, "beta.2");
    EXPECT_EQ(labelled->build, "build.7");
}

TEST(AppConfig, TheUpdaterHasOneEndpointAndAMinisignPublicKey) {
    const auto config = app_config();
    const auto& updater = config.plugins.at("updater");
    ASSERT_EQ(config.plugins.size(), 1u);
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    // On a const object [] requires the key to exist; the at() call above has already established
    // that.
    const std::string endpoint = updater["endpoints"][0];
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/resolve/main/latest.json")) << endpoint;
    EXPECT_EQ(endpoint.find('{'), std::string::npos) << "no placeholders";
    EXPECT_EQ(updater.at("windows"), (nlohmann::ordered_json{{"installMode", "passive"}}));

    const std::string pubkey = updater.at("pubkey");
    // 152 characters are 38 groups of four, hence at most 114 bytes: the text of a whole key file,
    // not the bare key.
    ASSERT_EQ(pubkey.size(), 152u);
    const auto file = base64_decoded(pubkey);
    const auto lines = split(file, "\n");
    // The parts are the comment, the encoded key and the empty piece after the final newline.
    ASSERT_EQ(lines.size(), 3u) << file;
    EXPECT_TRUE(lines[0].starts_with("untrusted comment: minisign public key ")) << lines[0];
    EXPECT_TRUE(lines[2].empty());
    const auto key = base64_decoded(lines[1]);
    // The sum is 2 + 8 + 32 = 42 bytes, which is 56 base64 characters without padding.
    ASSERT_EQ(key.size(), 42u) << "Ed, an 8-byte key id and the 32-byte key";
    EXPECT_TRUE(key.starts_with("Ed"));
}

TEST(AppConfig, IconsAndTheMacosFieldsAreDataOnly) {
    const auto config = app_config();
    EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                             "icons/128x128@2x.png",
                                                             "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(config.macos.minimum_system_version, "10.13");
    const auto& dmg = config.macos.disk_image;
    // Comparing tuples checks all six numbers at once; their order here must follow the order
    // inside std::tie.
    EXPECT_EQ(std::tie(dmg.window_width, dmg.window_height, dmg.app_x, dmg.app_y,
                       dmg.applications_link_x, dmg.applications_link_y),
              std::tuple(660, 400, 180, 170, 480, 170));
    EXPECT_EQ(config.frontend_dist, "../dist");
    EXPECT_FALSE(config.development_content_security_policy);
    EXPECT_EQ(config.development_url, "http://localhost:1420/");
}

}  // namespace
}  // namespace wim_dax::manifest
