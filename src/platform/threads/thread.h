#pragma once

// Plain threads with full names and chosen stack sizes. The kernel keeps only 15 bytes of a
// thread's name; the whole name stays readable through current_thread_name().
//
// Every thread has an owner that joins it before what the thread touches goes: a Thread member
// joined by its service, a TaskGroup, a Strand or the application's task runtime. A thread is
// detached only when it holds everything it touches (shared pointers, copies, objects that are
// never destroyed) or its starter waits for it; the call site says which.

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace wim_dax::threads {

struct ThreadOptions {
    std::string name;            // empty: an unnamed thread
    std::size_t stack_size = 0;  // bytes; 0 keeps the platform's default
};

// A started thread that can be joined once. Destroying a joinable Thread detaches it.
class Thread {
public:
    Thread();
    Thread(Thread&&) noexcept;
    Thread& operator=(Thread&&) noexcept;
    ~Thread();

    bool joinable() const { return state_ != nullptr; }
    void join();
    void detach();

private:
    struct State;
    friend std::expected<Thread, std::string> spawn(ThreadOptions, std::function<void()>);
    std::unique_ptr<State> state_;
};

// Starts `body` on a new thread. An exception escaping `body` is logged and ends only that
// thread. Fails with the system's description when no thread can be made.
std::expected<Thread, std::string> spawn(ThreadOptions options, std::function<void()> body);

// As spawn, detached at once.
std::expected<void, std::string> spawn_detached(ThreadOptions options, std::function<void()> body);

// The full name given to the calling thread by spawn; empty for other threads.
const std::string& current_thread_name();

}  // namespace wim_dax::threads
