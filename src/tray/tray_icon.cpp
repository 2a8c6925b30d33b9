/*
 * Picks the image file for the tray. The state and appearance give an ordered list of resource
 * names, and the resolver and loader passed in are tried on them in turn until one works. A
 * failure moves on to the next name, so a missing asset costs a warning and not the tray.
 */
#include "tray/tray_icon.h"

#include <algorithm>

#include "platform/log/log.h"
#include "tray/tray_log.h"

namespace wim_dax::tray {
namespace {

// A light appearance selects the "_dark" file: Recording with `light` true gives
// "resources/tray_recording_dark.png".
std::string state_file(TrayIconState state, bool light) {
    const char* name = state == TrayIconState::Recording      ? "recording"
                       : state == TrayIconState::Transcribing ? "transcribing"
                                                              : "idle";
    return std::string("resources/tray_") + name + (light ? "_dark" : "") + ".png";
}

}  // namespace

std::vector<std::string> tray_icon_candidates(TrayIconState state, bool light) {
    std::vector<std::string> candidates{state_file(state, light)};
    for (const char* fallback :
         {"resources/tray_idle.png", "resources/tray_idle_dark.png", "icons/32x32.png"}) {
        // Skips a fallback that is already the first choice, so no file is tried twice: an idle
        // state yields three names, Recording or Transcribing four.
        if (std::ranges::find(candidates, fallback) == candidates.end()) {
            candidates.emplace_back(fallback);
        }
    }
    return candidates;
}

std::optional<std::filesystem::path> resolve_tray_icon_image(const ResourceResolver& resolve,
                                                             const ImageLoader& load, bool light,
                                                             TrayIconState state) {
    for (const std::string& candidate : tray_icon_candidates(state, light)) {
        auto path = resolve(candidate);
        if (!path) {
            log::warn(kLogTarget, "Tray icon candidate '{}' unavailable: failed to resolve {}: {}",
                      candidate, candidate, path.error());
            continue;
        }
        // The loader hands back no image, just success or an error; it serves as a test that the
        // file is usable before its path is returned.
        if (auto loaded = load(*path); !loaded) {
            log::warn(kLogTarget, "Tray icon candidate '{}' unavailable: failed to load {}: {}",
                      candidate, candidate, loaded.error());
            continue;
        }
        return *path;
    }
    log::warn(kLogTarget,
              "Unable to load any tray icon asset; continuing without changing the tray image");
    return std::nullopt;
}

}  // namespace wim_dax::tray
