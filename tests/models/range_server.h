#pragma once

// A file on a fake server that answers ranges the way real servers differ on them.

#include <cstddef>
#include <optional>
#include <string>

#include <fmt/core.h>

#include "support/fake_http_server.h"

namespace wim_dax::models::testing {

// A file served the way real servers differ on ranges: "206" honours them (416 past the end),
// "200" ignores them, "416" refuses every range that does not start at zero. A range sent with
// an If-Range that no longer matches gets the whole file, as a changed upstream file would.
struct RangeServer {
    explicit RangeServer(std::string kind, std::string path = "/f") : kind(std::move(kind)) {
        server.on("GET", std::move(path),
                  [this](const test::ReceivedRequest& request) { return answer(request); });
    }

    test::ScriptedResponse whole() const { return {.body = content, .headers = {{"ETag", etag}}}; }

    test::ScriptedResponse answer(const test::ReceivedRequest& request) const {
        if (interrupt_after) {
            // Drops the connection once that many bytes are out.
            return {.body = content.substr(0, *interrupt_after),
                    .headers = {{"ETag", etag}},
                    .declared_length = content.size() + 1};
        }
        const std::string range = request.header("Range");
        if (range.empty() || range == "bytes=0-" || kind == "200") {
            return whole();
        }
        const std::string if_range = request.header("If-Range");
        if (!if_range.empty() && if_range != etag) {
            return whole();
        }
        const std::size_t from = std::stoul(range.substr(6));
        if (kind == "416" || from >= content.size()) {
            return {.status = 416,
                    .headers = {{"Content-Range", fmt::format("bytes */{}", content.size())}}};
        }
        return {.status = 206,
                .body = content.substr(from),
                .headers = {{"ETag", etag},
                            {"Content-Range", fmt::format("bytes {}-{}/{}", from,
                                                          content.size() - 1, content.size())}}};
    }

    std::string kind;
    std::string content = "0123456789";
    std::string etag = "\"v1\"";
    std::optional<std::size_t> interrupt_after;
    test::FakeHttpServer server;
};

}  // namespace wim_dax::models::testing
