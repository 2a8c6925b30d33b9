#include "platform/file_watch/recursive_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "platform/posix/system_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/threads/thread.h"

namespace wim_dax::file_watch {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Reads of a file (open, access, close without writing) are left out on purpose.
constexpr std::uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct RecursiveWatcher::State {
    posix::UniqueFd inotify;
    posix::UniqueFd wake;
    std::chrono::milliseconds debounce{};
    Callback callback;
    std::mutex mutex;
    std::map<int, fs::path> folders;              // watch descriptor → folder
    std::map<fs::path, Clock::time_point> quiet;  // changed path → its last change
    std::optional<threads::Thread> thread;

    std::expected<void, std::string> add_folder(const fs::path& folder);
    std::expected<void, std::string> add_tree(const fs::path& root, bool report_files);
    void read_events();
    void deliver_quiet_paths();
    void run();
};

std::expected<void, std::string> RecursiveWatcher::State::add_folder(const fs::path& folder) {
    const int wd = inotify_add_watch(inotify.get(), folder.c_str(), kMask | IN_ONLYDIR);
    if (wd < 0) {
        return std::unexpected(posix::os_error_text(errno));
    }
    std::lock_guard lock(mutex);
    folders[wd] = folder;
    return {};
}

// A folder that appears later may already hold files written before its watch began: they
// are reported as changed.
std::expected<void, std::string> RecursiveWatcher::State::add_tree(const fs::path& root,
                                                                   bool report_files) {
    if (auto added = add_folder(root); !added) {
        return added;
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            (void)add_folder(it->path());
        } else if (report_files) {
            std::lock_guard lock(mutex);
            quiet[it->path()] = Clock::now();
        }
    }
    return {};
}

void RecursiveWatcher::State::read_events() {
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t got = ::read(inotify.get(), buffer, sizeof buffer);
    if (got <= 0) {
        return;
    }
    for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
            callback({.errors = {"the file-system event queue overflowed; changes were lost"}});
            continue;
        }
        fs::path folder;
        {
            std::lock_guard lock(mutex);
            const auto found = folders.find(event->wd);
            if (found == folders.end()) {
                continue;
            }
            folder = found->second;
            if (event->mask & IN_IGNORED) {
                folders.erase(found);
                continue;
            }
        }
        const fs::path path = event->len > 0 ? folder / event->name : folder;
        if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
            (void)add_tree(path, true);
        }
        std::lock_guard lock(mutex);
        quiet[path] = Clock::now();
    }
}

void RecursiveWatcher::State::deliver_quiet_paths() {
    WatchBatch batch;
    {
        std::lock_guard lock(mutex);
        const auto now = Clock::now();
        for (auto it = quiet.begin(); it != quiet.end();) {
            if (now - it->second < debounce) {
                ++it;
                continue;
            }
            batch.paths.push_back(it->first);
            it = quiet.erase(it);
        }
    }
    if (!batch.paths.empty()) {
        callback(batch);
    }
}

void RecursiveWatcher::State::run() {
    const int tick = static_cast<int>(std::max<long long>(debounce.count() / 4, 1));
    std::array<pollfd, 2> fds{pollfd{inotify.get(), POLLIN, 0}, pollfd{wake.get(), POLLIN, 0}};
    while (true) {
        const int ready = ::poll(fds.data(), fds.size(), tick);
        if (ready < 0 && errno != EINTR) {
            callback({.errors = {posix::os_error_text(errno)}});
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            read_events();
        }
        deliver_quiet_paths();
    }
}

std::expected<std::unique_ptr<RecursiveWatcher>, std::string> RecursiveWatcher::create(
    std::chrono::milliseconds debounce, Callback callback) {
    auto state = std::make_shared<State>();
    state->inotify.reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    state->wake.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->inotify || !state->wake) {
        return std::unexpected(posix::os_error_text(errno));
    }
    state->debounce = debounce;
    state->callback = std::move(callback);
    auto thread = threads::spawn({.name = "watch-folders-events"}, [state] { state->run(); });
    if (!thread) {
        return std::unexpected(thread.error());
    }
    state->thread = std::move(*thread);
    return std::unique_ptr<RecursiveWatcher>(new RecursiveWatcher(state));
}

RecursiveWatcher::~RecursiveWatcher() {
    const std::uint64_t one = 1;
    (void)!::write(state_->wake.get(), &one, sizeof one);
    if (state_->thread) {
        state_->thread->join();
    }
}

std::expected<void, std::string> RecursiveWatcher::watch(const fs::path& root) {
    return state_->add_tree(root, false);
}

}  // namespace wim_dax::file_watch
