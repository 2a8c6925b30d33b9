#pragma once

// The Hugging Face hub as the downloads meet it, on 127.0.0.1: a repository listing, HEAD
// answers that either redirect to storage with `x-linked-size` (large files) or carry the
// length themselves, and file bodies that honour `Range` with 206.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_http_server.h"

namespace wim_dax::test {

struct HubFile {
    std::string path;
    std::string content;
    // Kept in large-file storage: HEAD is a redirect holding the size in `x-linked-size`.
    bool linked = true;
};

class FakeHub {
public:
    std::string base_url() const { return server.base_url(); }

    static std::string file_path(const std::string& repo, const std::string& name) {
        return "/" + repo + "/resolve/main/" + name;
    }

    // The listing names `listed` when given, else every file in order.
    void repo(const std::string& repo, const std::vector<HubFile>& files,
              const std::optional<std::vector<std::string>>& listed = std::nullopt) {
        auto siblings = nlohmann::json::array();
        if (listed) {
            for (const auto& name : *listed) {
                siblings.push_back({{"rfilename", name}});
            }
        }
        for (const auto& file : files) {
            if (!listed) {
                siblings.push_back({{"rfilename", file.path}});
            }
            serve(repo, file);
        }
        server.on(
            "GET", "/api/models/" + repo,
            ScriptedResponse{
                .body = nlohmann::json({{"id", repo}, {"private", false}, {"siblings", siblings}})
                            .dump()});
    }

    void serve(const std::string& repo, const HubFile& file) {
        const std::string path = file_path(repo, file.path);
        if (file.linked) {
            server.on("HEAD", path,
                      ScriptedResponse{
                          .status = 302,
                          .headers = {{"Location", "/storage/" + file.path},
                                      {"x-linked-size", std::to_string(file.content.size())}}});
        } else {
            server.on("HEAD", path, ScriptedResponse{.body = file.content});
        }
        server.on("GET", path, ranged(file.content));
    }

    // A body answering "bytes=N-" with the rest of it.
    static FakeHttpServer::Handler ranged(std::string content) {
        return [content = std::move(content)](const ReceivedRequest& request) {
            const std::string range = request.header("Range");
            ScriptedResponse answer{.content_type = "application/octet-stream"};
            if (range.starts_with("bytes=")) {
                const auto from = std::stoull(range.substr(6));
                answer.status = 206;
                answer.body = content.substr(std::min<std::size_t>(from, content.size()));
                answer.headers = {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(content.size() - 1) + "/" +
                                                        std::to_string(content.size())}};
            } else {
                answer.body = content;
            }
            return answer;
        };
    }

    FakeHttpServer server;
};

}  // namespace wim_dax::test
