/*
 * Scripts a fake server with a HEAD answer that reports the file size and a GET answer that can
 * start at an offset. The GET handler keeps its own copy of the content, so the caller's string
 * may go away after the call.
 */
#pragma once

// One file served the way the Hugging Face Hub serves it: HEAD with `x-linked-size`, GET with
// Range support, optionally slowly in pieces.

#include <chrono>
#include <string>

#include <fmt/core.h>

#include "support/fake_http_server.h"

namespace wim_dax::test {

inline void serve_hub_file(FakeHttpServer& hub, const std::string& path, const std::string& content,
                           std::chrono::milliseconds piece_delay = {}) {
    hub.on("HEAD", path,
           ScriptedResponse{.content_type = "application/octet-stream",
                            .headers = {{"x-linked-size", std::to_string(content.size())}}});
    hub.on("GET", path, [content, piece_delay](const ReceivedRequest& request) {
        const std::string range = request.header("Range");
        std::size_t start = 0;
        if (range.starts_with("bytes=")) {
            // std::stoul stops at the dash, so "bytes=1024-" gives 1024; an end offset would be
            // ignored.
            start = std::stoul(range.substr(6));
        }
        ScriptedResponse answer{.status = start > 0 ? 206 : 200,
                                .content_type = "application/octet-stream"};
        // For 3000 bytes and start 1024 the header reads "bytes 1024-2999/3000", since the end is
        // inclusive.
        if (start > 0) {
            answer.headers.emplace_back(
                "Content-Range",
                fmt::format("bytes {}-{}/{}", start, content.size() - 1, content.size()));
        }
        const std::string rest = content.substr(start);
        if (piece_delay.count() == 0) {
            answer.body = rest;
            return answer;
        }
        // The last piece may be shorter than 1024 bytes.
        for (std::size_t at = 0; at < rest.size(); at += 1024) {
            answer.chunks.push_back(rest.substr(at, 1024));
        }
        answer.chunk_delay = piece_delay;
        return answer;
    });
}

}  // namespace wim_dax::test
