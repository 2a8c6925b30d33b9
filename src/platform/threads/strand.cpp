/*
 * Runs a strand as one thread that drains a channel of steps: post sends, the loop receives, and
 * dropping the sender ends the loop. The thread shares ownership of the receiver and the identity,
 * so both can outlive the Strand.
 */
#include "platform/threads/strand.h"

#include <atomic>
#include <exception>
#include <thread>

#include "platform/log/log.h"

namespace wim_dax::threads {

struct Strand::Identity {
    std::atomic<std::thread::id> thread;
};

namespace {

// A step that throws is logged; the steps after it still run.
void run_step(Strand::Step& step) {
    try {
        step();
    } catch (const std::exception& e) {
        log::error("threads", "A step of strand '{}' failed: {}", current_thread_name(), e.what());
    } catch (...) {
        log::error("threads", "A step of strand '{}' failed", current_thread_name());
    }
}

}  // namespace

std::expected<std::unique_ptr<Strand>, std::string> Strand::start(std::string name) {
    std::unique_ptr<Strand> strand(new Strand());
    auto [sender, receiver] = make_channel<Step>();
    strand->sender_ = std::move(sender);
    strand->identity_ = std::make_shared<Identity>();
    auto steps = std::make_shared<Receiver<Step>>(std::move(receiver));
    auto thread = spawn({.name = std::move(name)}, [identity = strand->identity_, steps] {
        identity->thread = std::this_thread::get_id();
        while (auto step = steps->recv()) {
            run_step(*step);
        }
    });
    if (!thread) {
        // The destructor runs here too: identity_ is already set, and joining an empty Thread does
        // nothing.
        return std::unexpected(thread.error());
    }
    strand->thread_ = std::move(*thread);
    return strand;
}

Strand::~Strand() {
    // The sender goes before the join, since the loop ends only once the channel closes.
    sender_ = Sender<Step>();
    // A thread cannot join itself.
    if (identity_->thread.load() == std::this_thread::get_id()) {
        thread_.detach();
        return;
    }
    thread_.join();
}

}  // namespace wim_dax::threads
