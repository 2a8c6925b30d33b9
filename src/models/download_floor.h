#pragma once

// The least rate a model download keeps. A server that trickles a few bytes a second would
// otherwise hold a download for as long as the client's total limit, half an hour, with the
// user left watching a bar that does not move: one that stays under the floor for a whole
// window ends with a sentence, and what arrived stays staged for a resume.
// WIM_DAX_DOWNLOAD_FLOOR_BYTES_PER_SECOND and WIM_DAX_DOWNLOAD_FLOOR_SECONDS set either, for
// tests that cannot wait two minutes.

#include <chrono>
#include <cstdint>
#include <string>

namespace wim_dax::models {

struct DownloadFloor {
    std::uint64_t bytes_per_second = 16 * 1024;
    std::chrono::seconds window{120};
};

// The floor, with the environment's overrides; one that does not read as a whole number keeps
// its default.
DownloadFloor download_floor();

// Judges a transfer against the floor, window after window from its start.
class FloorWatch {
public:
    using Clock = std::chrono::steady_clock;

    FloorWatch(DownloadFloor floor, Clock::time_point start);

    // Counts `bytes` that arrived at `now`; false once a window ended with fewer bytes than
    // the floor asks of it.
    bool note(std::uint64_t bytes, Clock::time_point now);

    // "The download stayed under 16 KiB/s for 120 seconds and was stopped; ..."
    std::string sentence() const;

private:
    DownloadFloor floor_;
    Clock::time_point window_start_;
    std::uint64_t in_window_ = 0;
};

}  // namespace wim_dax::models
