/*
 * Passes process signals from an asynchronous handler to ordinary threads through a fixed table of
 * slots. Each open source owns one slot: on_signal sets the signal's bit in the slot's pending
 * mask and writes a byte to its pipe, wait sleeps on that pipe, and take_pending swaps the mask
 * for zero. The mask is what counts; the pipe merely wakes. g_mutex guards the claiming and
 * release of slots, and the handler stays off it because it may have interrupted the thread that
 * holds it.
 */
#include "platform/signals/signal_source.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <fmt/core.h>

#include "platform/posix/system_error.h"

namespace wim_dax::signals {
namespace {

constexpr std::size_t kSlots = 8;

// What the handler reads. A slot's pipe is made once and never closed, so that a handler
// running during a source's release never writes to a descriptor that was reused.
struct Slot {
    std::atomic<std::uint64_t> wanted{0};   // signals this slot's source listens to
    std::atomic<std::uint64_t> pending{0};  // delivered, not yet taken
    std::atomic<int> wake_write{-1};
    int wake_read = -1;
    bool in_use = false;  // guarded by g_mutex
};

std::array<Slot, kSlots> g_slots;
std::mutex g_mutex;
std::uint64_t g_installed = 0;  // guarded by g_mutex

constexpr std::uint64_t bit(int number) {
    return std::uint64_t{1} << number;
}

// The pipe is non-blocking, so a full one makes the write fail rather than stall the handler; the
// bytes already in it are enough to wake the reader.
void wake(const Slot& slot) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(slot.wake_write.load(), &byte, 1);
}

extern "C" void on_signal(int number) {
    // The write in wake may change errno, which the interrupted code may be about to read.
    const int saved_errno = errno;
    for (auto& slot : g_slots) {
        if ((slot.wanted.load(std::memory_order_acquire) & bit(number)) != 0) {
            // The mark is set before the byte is written; otherwise a woken reader could drain the
            // byte, find no mark and sleep again.
            slot.pending.fetch_or(bit(number), std::memory_order_acq_rel);
            wake(slot);
        }
    }
    errno = saved_errno;
}

std::expected<void, std::string> make_wake_pipe(Slot& slot) {
    // A reused slot keeps its pipe, and bytes left by its former source are drained.
    if (slot.wake_read >= 0) {
        char buffer[64];
        while (::read(slot.wake_read, buffer, sizeof buffer) > 0) {
        }
        return {};
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return std::unexpected(fmt::format("The signal wake-up pipe cannot be made: {}.",
                                           posix::system_error_text(errno)));
    }
    slot.wake_read = fds[0];
    slot.wake_write.store(fds[1]);
    return {};
}

std::expected<void, std::string> install_handler(int number) {
    if ((g_installed & bit(number)) != 0) {
        return {};
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(number, &action, nullptr) != 0) {
        return std::unexpected(fmt::format("The handler of signal {} cannot be installed: {}.",
                                           number, posix::system_error_text(errno)));
    }
    g_installed |= bit(number);
    return {};
}

}  // namespace

std::expected<std::shared_ptr<SignalSource>, std::string> SignalSource::create(
    const std::vector<int>& numbers) {
    std::uint64_t wanted = 0;
    for (const int number : numbers) {
        // Signal n is bit n of a 64-bit mask, so 63 is the highest that fits and bit 0 stays
        // unused.
        if (number < 1 || number > 63) {
            return std::unexpected(fmt::format("{} is not a signal number.", number));
        }
        wanted |= bit(number);
    }
    std::lock_guard lock(g_mutex);
    std::size_t index = 0;
    while (index < kSlots && g_slots[index].in_use) {
        ++index;
    }
    if (index == kSlots) {
        return std::unexpected(std::string("Too many signal sources are open at once."));
    }
    Slot& slot = g_slots[index];
    if (auto made = make_wake_pipe(slot); !made) {
        return std::unexpected(made.error());
    }
    for (const int number : numbers) {
        if (auto installed = install_handler(number); !installed) {
            return std::unexpected(installed.error());
        }
    }
    // `wanted` is stored last because the handler skips a slot while it is 0; by then the pipe
    // exists and old marks are gone.
    slot.pending.store(0);
    slot.in_use = true;
    slot.wanted.store(wanted, std::memory_order_release);
    return std::shared_ptr<SignalSource>(new SignalSource(index));
}

SignalSource::~SignalSource() {
    std::lock_guard lock(g_mutex);
    g_slots[slot_].wanted.store(0, std::memory_order_release);
    g_slots[slot_].in_use = false;
}

std::vector<int> SignalSource::take_pending() {
    // One exchange reads and clears, so a signal arriving meanwhile lands in this batch or the
    // next.
    const std::uint64_t taken = g_slots[slot_].pending.exchange(0, std::memory_order_acq_rel);
    std::vector<int> numbers;
    for (int number = 1; number < 64; ++number) {
        if ((taken & bit(number)) != 0) {
            numbers.push_back(number);
        }
    }
    return numbers;
}

void SignalSource::wait() {
    const Slot& slot = g_slots[slot_];
    // The mask is checked again after each wake-up, since a byte may belong to a signal already
    // taken.
    while (!is_closed() && slot.pending.load(std::memory_order_acquire) == 0) {
        pollfd descriptor{slot.wake_read, POLLIN, 0};
        // A signal interrupts poll despite SA_RESTART, so EINTR just leads to another check.
        if (::poll(&descriptor, 1, -1) < 0 && errno != EINTR) {
            return;
        }
        char buffer[64];
        while (::read(slot.wake_read, buffer, sizeof buffer) > 0) {
        }
    }
}

void SignalSource::close() {
    // The flag is set before the wake-up, so the woken thread sees it.
    closed_.store(true, std::memory_order_release);
    wake(g_slots[slot_]);
}

}  // namespace wim_dax::signals
