/*
 * Adds waiting time up across calls and judges it window by window.
 */
#include "http_api/read_pace.h"

namespace wim_dax::http_api {

// With the defaults, 16384 bytes a second over 2 seconds ask 32768 bytes of each window.
ReadPace::ReadPace(std::size_t bytes_per_second, Clock::duration window)
    : bytes_per_window_(static_cast<std::size_t>(
          static_cast<double>(bytes_per_second) *
          std::chrono::duration_cast<std::chrono::duration<double>>(window).count())),
      window_(window) {}

void ReadPace::waited(Clock::duration time) {
    waited_ += time;
    // One wait may end several windows; those after the first are judged with zero bytes.
    while (!failed_ && waited_ >= window_) {
        failed_ = in_window_ < bytes_per_window_;
        waited_ -= window_;
        in_window_ = 0;
    }
}

}  // namespace wim_dax::http_api
