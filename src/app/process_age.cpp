#include "app/process_age.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace wim_dax::app {
namespace {

// Field 22 of /proc/self/stat: the start in clock ticks after the boot. The fields after the
// command's name, which may hold spaces, are counted from its closing parenthesis.
std::optional<long long> start_ticks() {
    std::ifstream file("/proc/self/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), {}};
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

}  // namespace

std::optional<std::chrono::milliseconds> process_age() {
    const auto ticks = start_ticks();
    const long per_second = sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!ticks || per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    const auto since_boot =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    const auto started = std::chrono::milliseconds(*ticks * 1000 / per_second);
    return std::chrono::duration_cast<std::chrono::milliseconds>(since_boot) - started;
}

}  // namespace wim_dax::app
