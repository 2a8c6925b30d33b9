#pragma once

// The running instance's end of the socket: it takes the requests of later launches by the same
// user, one at a time, on a thread of its own ("single-instance").

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/single_instance/instance_socket.h"
#include "platform/threads/thread.h"

namespace wim_dax::single_instance {

using RequestHandler = std::function<void(InstanceRequest)>;

class InstanceServer {
public:
    // Listens on `paths.socket` (mode 0600), replacing a socket left by an instance that ended.
    // The caller holds the instance lock.
    static std::expected<std::unique_ptr<InstanceServer>, std::string> start(
        InstancePaths paths, posix::UniqueFd lock, RequestHandler handler);

    // Stops the thread and removes the socket.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    InstanceServer(InstancePaths paths, posix::UniqueFd lock, posix::UniqueFd listener,
                   posix::UniqueFd wake_read, posix::UniqueFd wake_write, RequestHandler handler);
    void serve();
    void answer(posix::UniqueFd connection);

    InstancePaths paths_;
    posix::UniqueFd lock_;
    posix::UniqueFd listener_;
    posix::UniqueFd wake_read_;
    posix::UniqueFd wake_write_;
    RequestHandler handler_;
    threads::Thread thread_;
};

}  // namespace wim_dax::single_instance
