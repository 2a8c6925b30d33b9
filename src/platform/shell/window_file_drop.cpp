/*
 * Turns the text of a file drop into local paths and builds the JSON payload of a drag. The list
 * is cut into lines, local_path checks the scheme and host of each entry and strips its query or
 * fragment, and percent_decoded yields the bytes of the path. An entry that fails at one of these
 * stages gives no value and is skipped, so it does not cost the others.
 */
#include "platform/shell/window_file_drop.h"

#include <optional>

#include "platform/text/hex_digit.h"
#include "platform/text/trim.h"

namespace wim_dax::shell {
namespace {

// None for a broken escape or an encoded NUL, which no path can hold.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must be present: "%4" has size 2, so i + 2 reaches the end and is refused,
        // while "%41" has size 3 and gives 'A'.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = text::hex_digit_value(text[i + 1]);
        const int low = text::hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// `prefix` must be in lower case, since only the letters of `text` are folded.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

// "file:///p", "file://localhost/p" and "file:/p" name this computer's "/p".
std::optional<std::string> local_path(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (!starts_with_no_case(uri, kScheme)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(kScheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) {
            return std::nullopt;
        }
        const auto host = rest.substr(0, slash);
        // The size check turns the prefix test into equality, so a host such as
        // "localhost.example" is refused.
        const bool this_computer =
            host.empty() || (host.size() == 9 && starts_with_no_case(host, "localhost"));
        if (!this_computer) {
            return std::nullopt;
        }
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    // A query or fragment is not part of the file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // Decoding comes after the cut, so an encoded "%23" stays in the name as '#' instead of ending
    // it.
    return percent_decoded(rest);
}

}  // namespace

std::vector<std::string> local_paths_of_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    while (!uri_list.empty()) {
        const auto end = uri_list.find('\n');
        const auto line = text::trim_ascii(uri_list.substr(0, end));
        uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (auto path = local_path(line)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

nlohmann::json drag_payload(const std::vector<std::string>& paths, double x, double y) {
    return {{"paths", paths}, {"position", {{"x", x}, {"y", y}}}};
}

}  // namespace wim_dax::shell
