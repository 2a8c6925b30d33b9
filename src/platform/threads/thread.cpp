/*
 * Wraps pthreads: spawn packs the name and body into a heap-allocated Start, run unpacks it on the
 * new thread, and Thread holds the handle until it is joined or detached. Either call empties the
 * Thread, so a second one does nothing.
 */
#include "platform/threads/thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <utility>

#include "platform/log/log.h"

namespace wim_dax::threads {
namespace {

thread_local std::string t_name;

struct Start {
    std::string name;
    std::function<void()> body;
};

void* run(void* argument) {
    // Takes back the ownership spawn released, so the Start is freed when this function returns.
    std::unique_ptr<Start> start(static_cast<Start*>(argument));
    t_name = start->name;
    if (!t_name.empty()) {
        // Linux refuses longer names, so a 20-byte name is cut to its first 15 bytes.
        pthread_setname_np(pthread_self(), t_name.substr(0, 15).c_str());
    }
    try {
        start->body();
    } catch (const std::exception& e) {
        log::error("threads", "Thread '{}' ended with an exception: {}", t_name, e.what());
    } catch (...) {
        log::error("threads", "Thread '{}' ended with an unknown exception", t_name);
    }
    return nullptr;
}

}  // namespace

struct Thread::State {
    pthread_t handle;
};

Thread::Thread() = default;
Thread::Thread(Thread&&) noexcept = default;

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // The handle held so far is detached first; dropping it otherwise would leak that thread's
        // resources.
        detach();
        state_ = std::move(other.state_);
    }
    return *this;
}

Thread::~Thread() {
    detach();
}

void Thread::join() {
    if (state_) {
        pthread_join(state_->handle, nullptr);
        state_.reset();
    }
}

void Thread::detach() {
    if (state_) {
        pthread_detach(state_->handle);
        state_.reset();
    }
}

std::expected<Thread, std::string> spawn(ThreadOptions options, std::function<void()> body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (options.stack_size > 0) {
        // pthread calls return the error number instead of setting errno.
        if (const int error = pthread_attr_setstacksize(&attributes, options.stack_size)) {
            pthread_attr_destroy(&attributes);
            return std::unexpected(std::string(std::strerror(error)));
        }
    }
    auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(body)});
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, run, start.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    // Released only after success: the new thread owns the Start and may already have freed it. On
    // failure the unique_ptr still frees it.
    start.release();
    Thread thread;
    thread.state_ = std::make_unique<Thread::State>(Thread::State{handle});
    return thread;
}

std::expected<void, std::string> spawn_detached(ThreadOptions options, std::function<void()> body) {
    auto thread = spawn(std::move(options), std::move(body));
    if (!thread) {
        return std::unexpected(thread.error());
    }
    thread->detach();
    return {};
}

const std::string& current_thread_name() {
    return t_name;
}

}  // namespace wim_dax::threads
