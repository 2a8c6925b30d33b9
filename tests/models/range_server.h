#pragma once

// A file on a fake server that answers ranges the way real servers differ on them.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "support/fake_http_server.h"

namespace wim_dax::models::testing {

// Answers ranges of `body` the way a file server does.
inline test::FakeHttpServer::Handler ranged_file(std::string body) {
    return [body = std::move(body)](const test::ReceivedRequest& request) {
        const std::string range = request.header("Range");
        if (range.starts_with("bytes=")) {
            const auto from = std::stoull(range.substr(6));
            return test::ScriptedResponse{
                .status = 206,
                .content_type = "application/octet-stream",
                .body = body.substr(std::min<std::size_t>(from, body.size()))};
        }
        return test::ScriptedResponse{.content_type = "application/octet-stream", .body = body};
    };
}

// A file served the way real servers differ on ranges: "206" honours them (416 past the end),
// "200" ignores them, "416" refuses every range that does not start at zero. A range sent with
// an If-Range that no longer matches gets the whole file, as a changed upstream file would.
struct RangeServer {
    explicit RangeServer(std::string kind, std::string path = "/f") : kind(std::move(kind)) {
        server.on("GET", std::move(path),
                  [this](const test::ReceivedRequest& request) { return answer(request); });
    }

    // The validators of the file as it is now; an empty one is not sent.
    std::vector<std::pair<std::string, std::string>> validators() const {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!etag.empty()) {
            headers.emplace_back("ETag", etag);
        }
        if (!last_modified.empty()) {
            headers.emplace_back("Last-Modified", last_modified);
        }
        return headers;
    }

    test::ScriptedResponse whole() const { return {.body = content, .headers = validators()}; }

    test::ScriptedResponse answer(const test::ReceivedRequest& request) const {
        if (interrupt_after) {
            // Drops the connection once that many bytes are out.
            return {.body = content.substr(0, *interrupt_after),
                    .headers = validators(),
                    .declared_length = content.size() + 1};
        }
        const std::string range = request.header("Range");
        if (range.empty() || range == "bytes=0-" || kind == "200") {
            return whole();
        }
        const std::string if_range = request.header("If-Range");
        if (!if_range.empty() && if_range != etag && if_range != last_modified) {
            return whole();
        }
        const std::size_t from = std::stoul(range.substr(6));
        if (kind == "416" || from >= content.size()) {
            return {.status = 416,
                    .headers = {{"Content-Range", fmt::format("bytes */{}", content.size())}}};
        }
        auto headers = validators();
        headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", from,
                                                          content.size() - 1, content.size()));
        return {.status = 206, .body = content.substr(from), .headers = std::move(headers)};
    }

    std::string kind;
    std::string content = "0123456789";
    std::string etag = "\"v1\"";
    std::string last_modified;
    std::optional<std::size_t> interrupt_after;
    test::FakeHttpServer server;
};

}  // namespace wim_dax::models::testing
