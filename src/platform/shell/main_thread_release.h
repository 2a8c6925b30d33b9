#pragma once

// Objects of a toolkit that may be released only on the main thread (the thread that made
// them), shared with workers that may hold the last reference.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace wim_dax::shell {

using PostToMain = std::function<std::expected<void, std::string>(std::function<void()>)>;

// Keeps a release that could not reach the main thread (its loop has ended) until
// release_left_behind runs there.
void leave_behind(std::function<void()> release);

// Runs the releases left behind; on the main thread only.
void release_left_behind();

namespace detail {

// The one owner of an object on its way to the main thread: released there when the posted task
// runs, left behind when the task is dropped elsewhere without running.
template <typename T>
struct MainThreadRelease {
    T* object;
    std::thread::id main;
    MainThreadRelease(T* owned, std::thread::id thread) : object(owned), main(thread) {}
    MainThreadRelease(const MainThreadRelease&) = delete;
    MainThreadRelease& operator=(const MainThreadRelease&) = delete;
    ~MainThreadRelease() {
        if (object == nullptr) {
            return;
        }
        if (std::this_thread::get_id() == main) {
            delete object;
            return;
        }
        leave_behind([object = object] { delete object; });
    }
};

}  // namespace detail

// `object`, made on the calling (main) thread, whose last reference may be dropped on any
// thread: there the release is posted to the main thread.
template <typename T>
std::shared_ptr<T> make_main_thread_owned(std::unique_ptr<T> object, PostToMain post) {
    const auto main = std::this_thread::get_id();
    return std::shared_ptr<T>(object.release(), [main, post = std::move(post)](T* owned) {
        auto release = std::make_shared<detail::MainThreadRelease<T>>(owned, main);
        if (std::this_thread::get_id() == main || !post) {
            return;  // `release` ends here: on the main thread it deletes, elsewhere it waits
        }
        (void)post([release] { (void)release; });
    });
}

}  // namespace wim_dax::shell
