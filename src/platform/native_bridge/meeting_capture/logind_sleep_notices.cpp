/*
 * Watches the system bus for logind's sleep signal and calls a function when the machine is about
 * to sleep. LogindSleepNotices::watch opens the bus and hands it to a LogindSleepWatch, whose
 * begin() subscribes and then starts a thread. From then on that thread alone processes the bus,
 * sleeping in poll between messages. The destructor reaches it through an eventfd and joins it, so
 * no notice is running once the watch is gone.
 */
#include "platform/native_bridge/meeting_capture/logind_sleep_notices.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/log/log.h"
#include "platform/posix/unique_fd.h"
#include "platform/threads/thread.h"

namespace wim_dax::platform::native_bridge {
namespace {

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct SlotUnref {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};

// Milliseconds until the bus wants to be processed again; -1 for no limit.
int poll_timeout(sd_bus* bus) {
    std::uint64_t until = 0;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) {
        return -1;
    }
    // The bus gives its deadline as an absolute time on the monotonic clock, so the same clock
    // must be read here.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t now_us =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1'000;
    // Rounded up: 400 µs left gives 1 ms. Rounding down would give 0 and make the loop spin until
    // the deadline.
    return until <= now_us ? 0 : static_cast<int>((until - now_us + 999) / 1'000);
}

class LogindSleepWatch final : public SleepWatch {
public:
    LogindSleepWatch(sd_bus* bus, std::function<void()> going_to_sleep)
        : bus_(bus), going_to_sleep_(std::move(going_to_sleep)) {}

    ~LogindSleepWatch() override {
        if (wake_) {
            // Nothing reads the counter back, so the eventfd stays readable and a wake written
            // before the thread reaches poll is not lost.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof(one));
        }
        thread_.join();
    }

    // The signal's sender must be logind itself, so no other program can stop a recording.
    std::expected<void, std::string> begin() {
        sd_bus_slot* slot = nullptr;
        if (const int error = sd_bus_match_signal(
                bus_.get(), &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                "org.freedesktop.login1.Manager", "PrepareForSleep", on_signal, this);
            error < 0) {
            return std::unexpected(std::string(std::strerror(-error)));
        }
        slot_.reset(slot);
        wake_.reset(::eventfd(0, EFD_CLOEXEC));
        if (!wake_) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
        auto thread = threads::spawn({.name = "meeting-sleep"}, [this] { run(); });
        if (!thread) {
            return std::unexpected(thread.error());
        }
        thread_ = std::move(*thread);
        return {};
    }

private:
    void run() {
        for (;;) {
            int processed = 0;
            // Drained to zero before polling, because messages the bus has already read into its
            // queue no longer make its descriptor readable.
            while ((processed = sd_bus_process(bus_.get(), nullptr)) > 0) {
            }
            if (processed < 0) {
                log::debug("meeting_capture", "The system bus closed: {}",
                           std::strerror(-processed));
                return;
            }
            pollfd fds[2] = {{.fd = sd_bus_get_fd(bus_.get()),
                              .events = static_cast<short>(sd_bus_get_events(bus_.get()))},
                             {.fd = wake_.get(), .events = POLLIN}};
            // After an interrupted poll both revents are still 0 from the fresh array, so the loop
            // simply goes round again.
            if (::poll(fds, 2, poll_timeout(bus_.get())) < 0 && errno != EINTR) {
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
        }
    }

    // Runs on the watch's thread inside sd_bus_process. The function it calls must not destroy the
    // watch, since the join would then wait for itself.
    static int on_signal(sd_bus_message* message, void* userdata, sd_bus_error*) {
        // An int, because sd-bus writes a "b" value as an int. The signal also comes with false on
        // waking, which is ignored.
        int starting = 0;
        if (sd_bus_message_read(message, "b", &starting) >= 0 && starting) {
            static_cast<LogindSleepWatch*>(userdata)->going_to_sleep_();
        }
        return 0;
    }

    // Members are destroyed in reverse order, so the slot is released before the bus it belongs
    // to.
    std::unique_ptr<sd_bus, BusUnref> bus_;
    std::unique_ptr<sd_bus_slot, SlotUnref> slot_;
    posix::UniqueFd wake_;
    std::function<void()> going_to_sleep_;
    threads::Thread thread_;
};

}  // namespace

std::unique_ptr<SleepWatch> LogindSleepNotices::watch(std::function<void()> going_to_sleep) {
    sd_bus* bus = nullptr;
    if (const int error = sd_bus_open_system(&bus); error < 0) {
        log::debug("meeting_capture", "No system bus, so sleep is not watched: {}",
                   std::strerror(-error));
        return nullptr;
    }
    auto watch = std::make_unique<LogindSleepWatch>(bus, std::move(going_to_sleep));
    if (auto begun = watch->begin(); !begun) {
        log::debug("meeting_capture", "Sleep is not watched: {}", begun.error());
        return nullptr;
    }
    return watch;
}

}  // namespace wim_dax::platform::native_bridge
