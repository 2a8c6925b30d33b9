#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wim_dax::test {

// Ports on 127.0.0.1 that were free a moment ago, all different.
std::vector<std::uint16_t> free_loopback_ports(std::size_t count);

// A port on 127.0.0.1 kept bound, without listening, for the object's life, so that no server
// that picks a free port can take it in the meantime. A child binds it too when both set
// SO_REUSEPORT; until one listens there, connections to it are refused.
class HeldLoopbackPort {
public:
    HeldLoopbackPort();
    ~HeldLoopbackPort();
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

    std::uint16_t port() const { return port_; }
    // Lets the port go, for a child of another user, with whom the kernel shares no port.
    void release();

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace wim_dax::test
