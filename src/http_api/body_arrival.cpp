#include "http_api/body_arrival.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "http_api/ascii_case.h"
#include "http_api/library_headers.h"

namespace wim_dax::http_api {
namespace {

// The most hex digits a chunk size may have before it is taken for malformed.
constexpr std::size_t kChunkSizeDigits = 15;

enum class ChunkWalk { Whole, Partial, Malformed };

std::optional<std::size_t> chunk_size(std::string_view line) {
    const std::string_view digits = line.substr(0, line.find(';'));
    const std::size_t end = std::min(digits.find_first_of(" \t"), digits.size());
    if (end == 0 || end > kChunkSizeDigits) {
        return std::nullopt;
    }
    std::size_t size = 0;
    for (const char c : digits.substr(0, end)) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        size = size * 16 + static_cast<std::size_t>(std::isdigit(static_cast<unsigned char>(c))
                                                        ? c - '0'
                                                        : std::tolower(c) - 'a' + 10);
    }
    return size;
}

// Whether a chunked body, from `at`, has come to its last chunk and the trailer's end.
ChunkWalk walk_chunks(std::string_view received, std::size_t at) {
    for (;;) {
        const std::size_t line_end = received.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return ChunkWalk::Partial;
        }
        const auto size = chunk_size(received.substr(at, line_end - at));
        if (!size) {
            return ChunkWalk::Malformed;
        }
        at = line_end + 2;
        if (*size == 0) {
            break;
        }
        if (received.size() - at < *size + 2) {
            return ChunkWalk::Partial;
        }
        if (received.substr(at + *size, 2) != "\r\n") {
            return ChunkWalk::Malformed;
        }
        at += *size + 2;
    }
    // The trailer's lines, up to the empty one.
    for (;;) {
        const std::size_t line_end = received.find("\r\n", at);
        if (line_end == std::string_view::npos) {
            return ChunkWalk::Partial;
        }
        if (line_end == at) {
            return ChunkWalk::Whole;
        }
        at = line_end + 2;
    }
}

std::string field(const httplib::Headers& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::optional<std::size_t> declared_length(const std::string& value) {
    if (value.empty() || value.size() > 19 ||
        !std::ranges::all_of(value, [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(value));
}

}  // namespace

BodyArrival body_arrival(std::string_view received, std::size_t header_size) {
    const httplib::Headers fields = raw_header_fields(received.substr(0, header_size));
    const std::size_t lengths = fields.count("Content-Length");
    const std::size_t codings = fields.count("Transfer-Encoding");
    if (lengths + codings == 0 || lengths + codings > 1) {
        return BodyArrival::Whole;  // no body, or framing the dispatch refuses
    }
    if (ascii_lower(field(fields, "Expect")) == "100-continue") {
        return BodyArrival::Streamed;
    }
    const std::size_t arrived = received.size() - header_size;
    const auto waiting = [arrived] {
        return arrived >= kGateBodyBytes ? BodyArrival::Streamed : BodyArrival::Waiting;
    };
    if (codings == 1) {
        if (ascii_lower(field(fields, "Transfer-Encoding")) != "chunked") {
            return BodyArrival::Whole;
        }
        const ChunkWalk walk = walk_chunks(received, header_size);
        return walk == ChunkWalk::Partial ? waiting() : BodyArrival::Whole;
    }
    const auto length = declared_length(field(fields, "Content-Length"));
    if (!length || arrived >= *length) {
        return BodyArrival::Whole;
    }
    return waiting();
}

}  // namespace wim_dax::http_api
