#pragma once

// A clipboard whose calls are all carried out on a worker thread of its own, which also answers
// the other programs while we own the selection.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clipboard/clipboard.h"
#include "platform/clipboard/worker_calls.h"

namespace wim_dax::clipboard {

// What the worker does, each on its own thread.
class ClipboardWorker {
public:
    virtual ~ClipboardWorker() = default;
    virtual std::expected<std::optional<std::string>, std::string> read_text() = 0;
    virtual std::expected<ClipboardContents, std::string> read_all() = 0;
    virtual std::expected<void, std::string> write(ClipboardContents contents) = 0;
    virtual std::expected<void, std::string> mark_transient() = 0;
    virtual std::expected<std::uint64_t, std::string> change_count() = 0;
    virtual std::expected<std::optional<std::string>, std::string> read_primary_text() {
        return std::unexpected(std::string(kNoPrimarySelection));
    }
    // Where the calls are posted to the worker.
    virtual WorkerCalls& calls() = 0;
};

class WorkerClipboard : public Clipboard {
public:
    ~WorkerClipboard() override;
    WorkerClipboard(const WorkerClipboard&) = delete;
    WorkerClipboard& operator=(const WorkerClipboard&) = delete;

    std::expected<std::optional<std::string>, std::string> read_text() override;
    std::expected<void, std::string> write_text(std::string_view text) override;
    std::expected<ClipboardContents, std::string> read_all() override;
    std::expected<void, std::string> write_all(const ClipboardContents& contents) override;
    void mark_transient() override;
    std::optional<std::uint64_t> change_count() override;
    std::expected<std::optional<std::string>, std::string> read_primary_text() override;

protected:
    explicit WorkerClipboard(std::unique_ptr<ClipboardWorker> worker);

private:
    std::unique_ptr<ClipboardWorker> worker_;
};

}  // namespace wim_dax::clipboard
