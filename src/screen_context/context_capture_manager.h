#pragma once

// The shared screen-context manager: the cache of recent captures behind one mutex.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "screen_context/screen_context_capture.h"

namespace wim_dax::screen_context {

using CaptureCache = std::vector<ScreenContextCapture>;

class ContextCaptureManager {
public:
    // Holds the manager's lock while it exists; the cache is read through it.
    class Access {
    public:
        explicit Access(std::unique_lock<std::mutex> lock, CaptureCache& cache)
            : lock_(std::move(lock)), cache_(&cache) {}
        CaptureCache& cache() const { return *cache_; }

    private:
        std::unique_lock<std::mutex> lock_;
        CaptureCache* cache_;
    };

    Access lock();
    // None while another thread holds the lock: a dictation never waits for the capture thread.
    std::optional<Access> try_lock();

private:
    std::mutex mutex_;
    CaptureCache cache_;
};

// The newest capture not older than the limit, of the target application when one is given
// (bundle ids compared without regard to ASCII case).
std::optional<ScreenContextCapture> latest_capture_for_app(
    const CaptureCache& cache, const std::optional<std::string_view>& target_bundle_id,
    std::uint64_t stale_limit_ms, std::int64_t now_ms);

}  // namespace wim_dax::screen_context
