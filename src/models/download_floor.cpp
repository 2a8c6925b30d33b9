/*
 * Ends downloads that are too slow. The limits come from defaults that the environment can
 * override, and a watch then counts the arriving bytes in consecutive windows. The caller reports
 * the bytes with their time and, on false, stops and shows the sentence.
 */
#include "models/download_floor.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <fmt/core.h>

namespace wim_dax::models {
namespace {

std::optional<std::uint64_t> whole_number(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string_view text(value);
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole value must be digits: "16k" stops early, and an empty, signed or too large value
    // is an error; each gives none.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::string rate_text(std::uint64_t bytes_per_second) {
    // 16384 reads "16 KiB/s", but 1536 is no multiple of 1024 and stays "1536 bytes/s".
    if (bytes_per_second >= 1024 && bytes_per_second % 1024 == 0) {
        return fmt::format("{} KiB/s", bytes_per_second / 1024);
    }
    return fmt::format("{} bytes/s", bytes_per_second);
}

}  // namespace

DownloadFloor download_floor() {
    DownloadFloor floor;
    // A rate of 0 is accepted and turns the floor off, since no count is below 0.
    if (const auto rate = whole_number("WIM_DAX_DOWNLOAD_FLOOR_BYTES_PER_SECOND")) {
        floor.bytes_per_second = *rate;
    }
    // A window of 0 seconds would ask for 0 bytes and never fail, so the default stays.
    if (const auto seconds = whole_number("WIM_DAX_DOWNLOAD_FLOOR_SECONDS");
        seconds && *seconds > 0) {
        floor.window = std::chrono::seconds(*seconds);
    }
    return floor;
}

FloorWatch::FloorWatch(DownloadFloor floor, Clock::time_point start)
    : floor_(floor), window_start_(start) {}

// A window is judged at the first call at or after its end, before the new bytes are counted;
// those belong to the next window. With the defaults it needs 16384 * 120 = 1,966,080 bytes. A
// pause is noticed only when the caller calls again, if need be with 0 bytes. After false nothing
// is reset, so later calls fail too.
bool FloorWatch::note(std::uint64_t bytes, Clock::time_point now) {
    if (now - window_start_ >= floor_.window) {
        const auto seconds = static_cast<std::uint64_t>(floor_.window.count());
        if (in_window_ < floor_.bytes_per_second * seconds) {
            return false;
        }
        window_start_ = now;
        in_window_ = 0;
    }
    in_window_ += bytes;
    return true;
}

std::string FloorWatch::sentence() const {
    return fmt::format(
        "The download stayed under {} for {} second{} and was stopped; what arrived is kept, "
        "and the download resumes from it when started again.",
        rate_text(floor_.bytes_per_second), floor_.window.count(),
        floor_.window.count() == 1 ? "" : "s");
}

}  // namespace wim_dax::models
