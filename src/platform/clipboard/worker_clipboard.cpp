/*
 * Turns each clipboard call into a task for the worker's thread and blocks until the answer is
 * back. The tasks refer to `this` and to the caller's arguments without a copy, which holds
 * because `call` returns only once its task has been run or refused. A call from the worker's own
 * thread would wait for itself and never return.
 */
#include "platform/clipboard/worker_clipboard.h"

namespace wim_dax::clipboard {

WorkerClipboard::WorkerClipboard(std::unique_ptr<ClipboardWorker> worker)
    : worker_(std::move(worker)) {}

WorkerClipboard::~WorkerClipboard() = default;

std::expected<std::optional<std::string>, std::string> WorkerClipboard::read_text() {
    return worker_->calls().call<std::optional<std::string>>(
        [this] { return worker_->read_text(); });
}

std::expected<std::optional<std::string>, std::string> WorkerClipboard::read_primary_text() {
    return worker_->calls().call<std::optional<std::string>>(
        [this] { return worker_->read_primary_text(); });
}

std::expected<void, std::string> WorkerClipboard::write_text(std::string_view text) {
    return write_all({{{std::string(kTextTarget), std::string(text)}}});
}

std::expected<ClipboardContents, std::string> WorkerClipboard::read_all() {
    return worker_->calls().call<ClipboardContents>([this] { return worker_->read_all(); });
}

std::expected<void, std::string> WorkerClipboard::write_all(const ClipboardContents& contents) {
    return worker_->calls().call<void>([this, &contents] { return worker_->write(contents); });
}

void WorkerClipboard::mark_transient() {
    (void)worker_->calls().call<void>([this] { return worker_->mark_transient(); });
}

std::optional<std::uint64_t> WorkerClipboard::change_count() {
    auto count = worker_->calls().call<std::uint64_t>([this] { return worker_->change_count(); });
    // A worker that has ended and a count that failed both come out as no count; the reason is
    // dropped.
    if (!count)
        return std::nullopt;
    return *count;
}

}  // namespace wim_dax::clipboard
