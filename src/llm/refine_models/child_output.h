#pragma once

// Draining a child program's output pipe on a thread of its own, so that a full pipe never
// stalls the child.

#include <expected>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace wim_dax::llm::refine_models {

class ChildOutputReader {
public:
    // Takes over the read end of the pipe.
    ChildOutputReader(std::string label, std::string stream, int fd);
    ~ChildOutputReader();
    ChildOutputReader(const ChildOutputReader&) = delete;
    ChildOutputReader& operator=(const ChildOutputReader&) = delete;

    // The bytes read to the end, "Failed to read {label} {stream}: {error}", or
    // "{label} {stream} reader stopped" when the reader ended without a result.
    std::expected<std::string, std::string> join();

private:
    std::string label_;
    std::string stream_;
    std::future<std::expected<std::string, std::string>> result_;
    bool started_ = false;
};

}  // namespace wim_dax::llm::refine_models
