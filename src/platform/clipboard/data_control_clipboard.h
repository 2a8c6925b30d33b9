#pragma once

// The Wayland clipboard through the compositor's data-control protocol, on a connection and a
// thread of its own: the thread serves our selection to other clients while we own it and
// carries out every call, so the clipboard works from any thread and with no window of ours.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "platform/clipboard/worker_clipboard.h"

namespace wim_dax::clipboard {

enum class DataControlNaming {
    Wlroots,   // zwlr_data_control_manager_v1
    Standard,  // ext_data_control_manager_v1
};

class DataControlClipboard final : public WorkerClipboard {
public:
    // Fails with a sentence when no compositor answers or it lacks the protocol or a seat. A read
    // takes at most `transfer_limit` bytes of another client's selection, all types together.
    static std::expected<std::unique_ptr<DataControlClipboard>, std::string> open(
        DataControlNaming naming, std::size_t transfer_limit = kClipboardTransferLimit);
    ~DataControlClipboard() override;

private:
    class Worker;
    using WorkerClipboard::WorkerClipboard;
};

}  // namespace wim_dax::clipboard
