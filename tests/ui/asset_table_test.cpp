// The generated asset tables served over real sockets: the placeholder pages, a second folder
// generated at build time and the built pages the program embeds, compared file by file with
// their folders.
#include "ui/asset_table.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "manifest/app_manifest.h"
#include "support/build_paths.h"
#include "support/placeholder_pages.h"
#include "ui/asset_resolver.h"
#include "ui/served_assets.h"

namespace wim_dax::ui {

// Declared outside the unnamed namespace below, so the name keeps external linkage and can bind to
// a definition in another translation unit.
const EmbeddedAssetTable& second_asset_table();

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are on disk, which the byte-for-byte comparisons need. A
// file that cannot be opened yields an empty string rather than an error.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a hash source as Content-Security-Policy writes it, single quotes included, so the result
// can be searched for in a policy as it stands. A SHA-256 digest of 32 bytes becomes 44 base64
// characters and a closing NUL, which fits the 64-byte buffer; the returned length leaves the NUL
// out.
std::string sha256_source(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    unsigned char base64[64];
    const int written = EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64), written) + "'";
}

// Every byte outside the unreserved set percent-encoded, "/" kept.
std::string percent_encoded(std::string_view path) {
    std::string text;
    for (const char c : path) {
        // std::isalnum is undefined for negative values, and a plain char of a UTF-8 sequence may
        // be negative. The unsigned byte also gives two hex digits: a space becomes %20, "é"
        // becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '.' || c == '_') {
            text += c;
        } else {
            text += fmt::format("%{:02X}", byte);
        }
    }
    return text;
}

// The text with every fresh nonce number put back to its placeholder.
std::string with_placeholders(std::string body, const std::string& policy) {
    // The numbers are read from the policy, since they are not known beforehand. Each one found
    // replaces its first occurrence in the body, and must occur there: otherwise find gives npos
    // and replace throws std::out_of_range, so the test cannot pass.
    for (auto at = policy.find("'nonce-"); at != std::string::npos;
         at = policy.find("'nonce-", at + 1)) {
        // The prefix with its opening quote is 7 characters long. For "'nonce-abc'" at 0 the
        // closing quote is at 10, so the length is 10 - 0 - 7 = 3.
        const auto number = policy.substr(at + 7, policy.find('\'', at + 7) - at - 7);
        body.replace(body.find(number), number.size(), kStyleNoncePlaceholder);
    }
    return body;
}

bool is_script(const std::string& path) {
    return path.ends_with(".js") || path.ends_with(".mjs");
}

// The table is held as a function to call, so it is fetched when the test runs and not when the
// parameter is built.
struct TableCase {
    const char* name;
    const EmbeddedAssetTable& (*table)();
    std::string folder;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class AssetTable : public testing::TestWithParam<TableCase> {};

TEST_P(AssetTable, EveryFileIsServedAsItIsWithItsScriptHashesInEveryPagePolicy) {
    const auto& c = GetParam();
    const auto& table = c.table();
    const auto resolver =
        asset_resolver_for(std::string(manifest::content_security_policy()), table);
    test::ServedAssets served({.resolver = resolver, .page_token = "token"});
    auto client = served.client();

    std::vector<std::string> files;
    std::vector<std::string> script_hashes;
    std::vector<std::string> pages;
    for (const auto& item : fs::recursive_directory_iterator(c.folder)) {
        if (item.is_regular_file()) {
            // generic_string puts "/" between the parts on every platform, so with the leading "/"
            // the path has the form used in requests.
            const auto path = "/" + fs::relative(item.path(), c.folder).generic_string();
            files.push_back(path);
            if (is_script(path)) {
                script_hashes.push_back(sha256_source(file_bytes(item.path())));
            }
            if (path.ends_with(".html")) {
                pages.push_back(path);
            }
        }
    }
    // The count catches an entry whose file is no longer in the folder, which the requests below
    // would never ask for.
    ASSERT_EQ(table.assets.size(), files.size()) << "one entry per file of " << c.folder;
    // Directory iteration has no fixed order, so the order of the hashes is ignored. Repeats still
    // count: two scripts with equal bytes need two equal hashes in the table.
    EXPECT_TRUE(std::ranges::is_permutation(
        script_hashes,
        std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end())));
    for (const auto& page : pages) {
        EXPECT_TRUE(embedded_page_hashes(table, page).empty()) << page;
    }

    for (const auto& path : files) {
        // File names may hold characters that cannot stand in a request line as they are, so the
        // path goes out encoded while the messages keep the readable form.
        const auto answer = client.Get(percent_encoded(path));
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 200) << path;
        // Entries are stored compressed but must be sent plain. Without this header the client has
        // nothing to decode, so the body compared below is what the server sent.
        EXPECT_FALSE(answer->has_header("Content-Encoding")) << path;
        // The leading "/" has to go: joining an absolute path with the / operator would drop the
        // folder.
        const auto expected = file_bytes(fs::path(c.folder) / path.substr(1));
        if (!path.ends_with(".html")) {
            EXPECT_EQ(answer->body, expected) << path;
            continue;
        }
        // A page is sent with fresh nonce numbers, so it equals its file only after the numbers
        // named in its own policy are turned back into placeholders.
        const auto policy = answer->get_header_value("Content-Security-Policy");
        EXPECT_EQ(with_placeholders(answer->body, policy), expected) << path;
        // Each page's policy must list the hashes of all scripts in the folder, whether or not
        // that page loads them.
        for (const auto& hash : script_hashes) {
            EXPECT_NE(policy.find(hash), std::string::npos) << path << " lacks " << hash;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, AssetTable,
    testing::Values(TableCase{"PlaceholderPages", placeholder_asset_table,
                              WIM_DAX_PLACEHOLDER_PAGES},
                    TableCase{"GeneratedFolder", second_asset_table, WIM_DAX_SECOND_PAGES},
                    TableCase{"PageBuild", embedded_asset_table, WIM_DAX_BUILT_PAGES}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers of the serve loop over `assets`, by request path.
std::vector<std::pair<int, std::string>> answers(std::span<const EmbeddedAsset> assets,
                                                 std::initializer_list<const char*> paths) {
    // The resolver gets this table's address, so the table is declared before the server and is
    // destroyed after it.
    const EmbeddedAssetTable table{assets, {}, {}};
    test::ServedAssets served({.resolver = {"default-src 'self'", {}, &table}, .page_token = "t"});
    auto client = served.client();
    std::vector<std::pair<int, std::string>> got;
    for (const char* path : paths) {
        const auto answer = client.Get(path);
        // A request without any answer is recorded as -1, which no expected status equals, so a
        // broken connection cannot pass for a 404.
        got.emplace_back(answer ? answer->status : -1, answer ? answer->body : "");
    }
    return got;
}

TEST(AssetTableCorruption, AnEntryThatDoesNotDecompressAnswers404) {
    const auto& embedded = placeholder_asset_table();
    const auto& script = *embedded_entry(embedded, "/assets/placeholder.js");
    const std::string good(script.compressed);
    const std::string trailing = good + "x";
    // The first five entries are each damaged in one way. With a script of 100 bytes, "longer"
    // declares 99 and "shorter" 101 for the same intact stream; "trailing" has one byte too many
    // and "truncated" only the first half. The main page comes last and is intact, so the 404s are
    // not due to a missing fallback.
    const std::array<EmbeddedAsset, 6> assets{{
        {"/assets/garbage.js", "not brotli at all", script.size},
        {"/assets/longer.js", good, script.size - 1},
        {"/assets/shorter.js", good, script.size + 1},
        {"/assets/trailing.js", trailing, script.size},
        {"/assets/truncated.js", std::string_view(good).substr(0, good.size() / 2), script.size},
        *embedded_entry(embedded, "/index.html"),
    }};
    const auto got =
        answers(assets, {"/assets/garbage.js", "/assets/longer.js", "/assets/shorter.js",
                         "/assets/trailing.js", "/assets/truncated.js", "/x"});
    // Covers the damaged entries only; index 5 is the request for the unknown path "/x".
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(got[i], std::pair(404, std::string())) << assets[i].path;
    }
    EXPECT_EQ(got[5], std::pair(200, *find_embedded_asset(embedded, "/index.html")))
        << "a sound main page still answers unknown paths";

    // The main page is now the only entry and cannot be decompressed, so the fallback for an
    // unknown path must end in a 404 with an empty body.
    const std::array<EmbeddedAsset, 1> broken_main{{{"/index.html", "not brotli"}}};
    EXPECT_EQ(answers(broken_main, {"/no/such/page"})[0], std::pair(404, std::string()))
        << "the fallback to a broken main page finds nothing";
}

}  // namespace
}  // namespace wim_dax::ui
