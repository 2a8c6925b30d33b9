/*
 * Turns a request target into an answer from the embedded asset table. resolve_asset normalizes
 * the target to a key, tries that key and its fallbacks, and derives the content type from the key
 * and the decompressed body. For an HTML entry it also writes fresh nonces into its own copy of
 * the body and builds the policy from those same nonces and the script hashes. The resolver is
 * only read, so nothing carries over from one request to the next.
 */
#include "ui/asset_resolver.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/random/random.h"
#include "platform/text/hex_digit.h"
#include "platform/text/utf8.h"
#include "ui/asset_table.h"
#include "ui/content_policy.h"

namespace wim_dax::ui {
namespace {

// Decodes in a single pass, so "%2541" gives "%41" and not "A". An escape that is cut short or has
// a non-hex digit stays as written. The UTF-8 repair waits until all bytes are there, since one
// character may span several escapes, as "%C3%A9" does.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = text::hex_digit_value(text[i + 1]);
            const int low = text::hex_digit_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return text::utf8_lossy(bytes);
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Compares with case and falls back to a generic binary type. The order of the table does not
// matter, as no listed extension is a suffix of another.
std::string_view extension_mime(std::string_view path) {
    struct Kind {
        std::string_view extension;
        std::string_view mime;
    };
    static constexpr std::array<Kind, 11> kKinds{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".png", "image/png"},
        {".woff2", "font/woff2"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    }};
    for (const auto& kind : kKinds) {
        if (ends_with(path, kind.extension)) {
            return kind.mime;
        }
    }
    return "application/octet-stream";
}

// Only `text` is folded, so `prefix` must be given in lower case or it never matches.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The formats the content itself gives away; none when it could be any text.
std::optional<std::string_view> sniffed_mime(std::string_view content) {
    // A RIFF file has four bytes of size between the two marks, hence the second comparison at
    // offset 8.
    if (content.size() >= 12 && content.substr(0, 4) == "RIFF" && content.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    if (content.starts_with("\x89PNG\r\n\x1a\n")) {
        return "image/png";
    }
    const auto start = content.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto head = content.substr(start);
    if (starts_with_ignoring_case(head, "<!doctype html") ||
        starts_with_ignoring_case(head, "<html")) {
        return "text/html";
    }
    return std::nullopt;
}

// Copies the bytes as they lie in memory; for a random value the byte order makes no difference.
std::uint64_t random_nonce() {
    const auto bytes = random::random_bytes(sizeof(std::uint64_t));
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

// Writes a fresh nonce over every occurrence of `placeholder` and returns them in order.
std::vector<std::uint64_t> fill_nonces(std::string& body, std::string_view placeholder) {
    std::vector<std::uint64_t> nonces;
    // Each occurrence gets a nonce of its own, written in decimal. The search resumes behind the
    // inserted digits, so they are not scanned again. `placeholder` must not be empty, or the loop
    // would never end.
    for (auto pos = body.find(placeholder); pos != std::string::npos;
         pos = body.find(placeholder, pos)) {
        nonces.push_back(random_nonce());
        const auto text = std::to_string(nonces.back());
        body.replace(pos, placeholder.size(), text);
        pos += text.size();
    }
    return nonces;
}

// The first candidate the table holds, decompressed; none when it holds none or that entry
// does not decompress.
std::optional<std::pair<std::string, std::string>> find_with_fallbacks(
    const EmbeddedAssetTable& assets, const std::string& key) {
    // For "/docs" this tries "/docs", "/docs.html", "/docs/index.html" and "/index.html". The name
    // that matched is returned with the content, because resolve_asset needs it to recognise a
    // page and look up its hashes.
    const std::array<std::string, 4> candidates{key, key + ".html", key + "/index.html",
                                                "/index.html"};
    for (const auto& candidate : candidates) {
        if (const auto* entry = embedded_entry(assets, candidate)) {
            auto content = decompressed(*entry);
            if (!content) {
                return std::nullopt;
            }
            return std::pair{candidate, std::move(*content)};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string asset_key(std::string_view target) {
    // The cut comes before decoding, so an escaped "%3F" stays part of the path instead of
    // starting a query.
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string decoded = percent_decode(path);
    if (decoded.empty()) {
        return "/index.html";
    }
    // Takes off one leading slash and puts it back below, so "docs" and "/docs/?x=1" both give
    // "/docs".
    if (decoded.front() == '/') {
        decoded.erase(0, 1);
    }
    return "/" + decoded;
}

std::string asset_mime_type(std::string_view requested_path, std::string_view content) {
    if (!ends_with(requested_path, ".svg")) {
        if (const auto sniffed = sniffed_mime(content)) {
            return std::string(*sniffed);
        }
    }
    return std::string(extension_mime(requested_path));
}

// The resolver keeps a pointer to `assets`, which must outlive it; the script hashes are copied.
AssetResolver asset_resolver_for(std::string content_policy, const EmbeddedAssetTable& assets) {
    AssetResolver resolver{std::move(content_policy), {}, &assets};
    resolver.script_hashes.assign(assets.script_hashes.begin(), assets.script_hashes.end());
    return resolver;
}

std::optional<ResolvedAsset> resolve_asset(const AssetResolver& resolver, std::string_view target) {
    const std::string key = asset_key(target);
    auto found = find_with_fallbacks(*resolver.assets, key);
    if (!found) {
        return std::nullopt;
    }
    ResolvedAsset asset{std::move(found->second), "", {}};
    // Uses the requested key, not the entry found. When "/docs" is answered by "/docs.html", the
    // key has no extension, and the type is recognised from a body that starts with "<!doctype
    // html" or "<html".
    asset.mime_type = asset_mime_type(key, asset.body);
    // Judged by the entry found, so a page reached through a fallback gets its nonces and policy
    // too. Other assets keep an empty policy.
    if (ends_with(found->first, ".html")) {
        PolicySources sources;
        // The nonces must be filled in before the policy is built, since it has to name the very
        // values now in the body.
        sources.style_nonces = fill_nonces(asset.body, kStyleNoncePlaceholder);
        sources.script_nonces = fill_nonces(asset.body, kScriptNoncePlaceholder);
        sources.script_hashes = resolver.script_hashes;
        for (const auto hash : embedded_page_hashes(*resolver.assets, found->first)) {
            sources.script_hashes.emplace_back(hash);
        }
        asset.content_policy = page_content_policy(resolver.content_policy, sources);
    }
    return asset;
}

}  // namespace wim_dax::ui
