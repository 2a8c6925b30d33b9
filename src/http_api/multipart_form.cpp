/*
 * Finds one named part in a multipart body by walking from delimiter to delimiter. Each round
 * reads the header block, takes the name from its Content-Disposition line and looks for the
 * delimiter that ends the content. Nothing of the body is copied: the part found is a view into
 * it, so the body must outlive the result.
 */
#include "http_api/multipart_form.h"

#include "http_api/ascii_case.h"
#include "platform/text/trim.h"

namespace wim_dax::http_api {
namespace {

constexpr std::string_view kCrlf = "\r\n";

// A parameter value, quoted (with backslash escapes) or a bare token; `rest` moves past it.
std::string parameter_value(std::string_view& rest) {
    // For a quoted "a\"b"; x the value is a"b and the rest starts at the semicolon.
    std::string value;
    if (rest.starts_with('"')) {
        std::size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                ++i;
            }
            value += rest[i];
        }
        // Without a closing quote the loop stops at the end of the text, and one step further
        // would be out of range; the minimum prevents that.
        rest.remove_prefix(std::min(i + 1, rest.size()));
        return value;
    }
    const std::size_t end = rest.find(';');
    value = std::string(text::trim_ascii(rest.substr(0, end)));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return value;
}

// The parameter `wanted` (lower case) of a header value such as `type; a=1; b="2"`.
std::optional<std::string> header_parameter(std::string_view value, std::string_view wanted) {
    std::size_t semicolon = value.find(';');
    while (semicolon != std::string_view::npos) {
        std::string_view rest = value.substr(semicolon + 1);
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string key = ascii_lower(text::trim_ascii(rest.substr(0, equals)));
        rest = text::trim_ascii(rest.substr(equals + 1));
        // The value is consumed before the next semicolon is looked for, so one inside quotes, as
        // in name="a;b", does not split the parameter.
        std::string parameter = parameter_value(rest);
        if (key == wanted) {
            return parameter;
        }
        semicolon = rest.find(';');
        value = rest;
    }
    return std::nullopt;
}

// The name of the part whose header block this is; none for a part without one.
std::optional<std::string> part_name(std::string_view headers) {
    // Headers are read line by line, and the last line needs no line break. Lines without a colon
    // and other headers are skipped; the first Content-Disposition line settles the result.
    while (!headers.empty()) {
        const std::size_t end = headers.find(kCrlf);
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos ||
            ascii_lower(text::trim_ascii(line.substr(0, colon))) != "content-disposition") {
            continue;
        }
        const std::string_view value = line.substr(colon + 1);
        if (ascii_lower(text::trim_ascii(value.substr(0, value.find(';')))) != "form-data") {
            return std::nullopt;
        }
        return header_parameter(value, "name");
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
    const std::string type =
        ascii_lower(text::trim_ascii(content_type.substr(0, content_type.find(';'))));
    if (type != "multipart/form-data") {
        return std::nullopt;
    }
    auto boundary = header_parameter(content_type, "boundary");
    if (!boundary || boundary->empty()) {
        return std::nullopt;
    }
    return boundary;
}

std::expected<std::optional<std::string_view>, MultipartFailure> first_multipart_part(
    std::string_view body, std::string_view boundary, std::string_view name) {
    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, which keeps it out of the part's
    // content.
    const std::string inner_delimiter = std::string(kCrlf) + delimiter;
    // The first delimiter opens the body or follows a preamble on a line of its own.
    std::size_t at = delimiter.size();
    if (!body.starts_with(delimiter)) {
        const std::size_t found = body.find(inner_delimiter);
        if (found == std::string_view::npos) {
            return std::unexpected(MultipartFailure::NextPart);
        }
        at = found + inner_delimiter.size();
    }
    for (;;) {
        std::string_view rest = body.substr(at);
        // Reaching the end is a success without a value, unlike the failures below.
        if (rest.starts_with("--")) {
            return std::nullopt;  // the closing delimiter
        }
        // Spaces and tabs may pad the delimiter line. Anything else before the line break is a
        // failure: with boundary ab, a line --abc leaves "c" here.
        while (rest.starts_with(' ') || rest.starts_with('\t')) {
            rest.remove_prefix(1);
        }
        if (!rest.starts_with(kCrlf)) {
            return std::unexpected(MultipartFailure::NextPart);
        }
        rest.remove_prefix(kCrlf.size());
        // A part may have no header lines at all: then the blank line comes first.
        const std::size_t headers_end = rest.starts_with(kCrlf) ? 0 : rest.find("\r\n\r\n");
        if (headers_end == std::string_view::npos) {
            return std::unexpected(MultipartFailure::NextPart);
        }
        const std::string_view headers = rest.substr(0, headers_end);
        // For "A: 1", a blank line and "xy", the headers end at 4 and the content starts at 8,
        // past two line breaks. Without headers only the one line break is skipped.
        const std::size_t content_at = headers_end == 0 ? 2 : headers_end + 4;
        const bool wanted = part_name(headers) == name;
        const std::string_view content = rest.substr(content_at);
        const std::size_t content_end = content.find(inner_delimiter);
        if (content_end == std::string_view::npos) {
            // The failure tells whether the unterminated part was the wanted one or one on the way
            // to it.
            return std::unexpected(wanted ? MultipartFailure::ReadField
                                          : MultipartFailure::NextPart);
        }
        if (wanted) {
            return content.substr(0, content_end);
        }
        // The content is a view into the body, so the pointer difference is its offset there. The
        // next round starts right behind the delimiter just found.
        at = static_cast<std::size_t>(content.data() - body.data()) + content_end +
             inner_delimiter.size();
    }
}

}  // namespace wim_dax::http_api
