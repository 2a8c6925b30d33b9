/*
 * Stores and recalls what a render produced, so that a later render can reuse its clips.
 * `read_story_project_metadata` loads `clips.json`, its result goes straight into
 * `index_reusable_story_clips`, error or not, and the map that comes out is what
 * `render_story_clip` searches by hash. The slug and the waveform peaks are pure helpers beside
 * this path, apart from the random fallback of the slug.
 */
#include "story_studio/story_clip_metadata.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "bindings/json/json_reader.h"
#include "bindings/json/json_writer.h"
#include "platform/kv_store/file_write.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "story_studio/story_file_io.h"
#include "story_studio/story_json.h"

namespace wim_dax::story_studio {
namespace {

constexpr std::size_t kSlugLimit = 100;
constexpr std::size_t kMostPeaks = 96;
constexpr const char* kClipsFile = "clips.json";

// Unlike the slug of the audio library, a space is not turned into '-' but dropped: `My Story!`
// gives `MyStory`.
bool slug_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

std::string story_project_slug(std::string_view text) {
    std::string slug;
    for (const char c : text::trim(text)) {
        if (slug.size() == kSlugLimit) {
            break;
        }
        if (slug_char(c)) {
            slug += c;
        }
    }
    // The same text gives the same slug, but the UUID fallback differs at each call, so a caller
    // has to keep the result rather than ask again.
    return slug.empty() ? random::uuid_v4() : slug;
}

std::expected<StoryProjectMetadata, std::string> read_story_project_metadata(
    const std::filesystem::path& project_dir) {
    auto text = read_story_file(project_dir / kClipsFile);
    if (!text) {
        return std::unexpected("Failed to read story clip metadata: " + text.error());
    }
    auto metadata = read_story_json<StoryProjectMetadata>(*text);
    if (!metadata) {
        return std::unexpected("Failed to parse story clip metadata: " + metadata.error());
    }
    return metadata;
}

std::expected<ReusableStoryClips, std::string> index_reusable_story_clips(
    const std::expected<StoryProjectMetadata, std::string>& metadata) {
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    ReusableStoryClips clips;
    for (const auto& clip : metadata->clips) {
        // `render_story_clip` hands out the path without another check, so a clip whose file is
        // gone must be left out here; it is then rendered anew.
        if (story_path_exists(clip.file_path)) {
            clips.insert_or_assign(clip.hash, clip);
        }
    }
    return clips;
}

std::string story_project_metadata_text(const StoryProjectMetadata& metadata) {
    // The record holds its paths as text, so writing it cannot fail.
    return *bindings::write_json_text(metadata, bindings::JsonForm::Declared,
                                      bindings::JsonLayout::Indented);
}

std::expected<std::filesystem::path, std::string> write_story_project_metadata(
    const std::filesystem::path& project_dir, const StoryProjectMetadata& metadata) {
    const auto target = project_dir / kClipsFile;
    if (auto written =
            kv_store::write_file_atomically(target, story_project_metadata_text(metadata));
        !written) {
        return std::unexpected("Failed to write story clip metadata: " + written.error());
    }
    return target;
}

std::vector<float> story_waveform_peaks(std::span<const float> samples) {
    std::vector<float> peaks;
    if (samples.empty()) {
        return peaks;
    }
    // Rounds up, so that the number of runs stays within the limit. 1000 samples give runs of 11
    // and 91 peaks, the last over 10 samples; 50 samples give runs of 1 and 50 peaks.
    const std::size_t run =
        std::max<std::size_t>(1, (samples.size() + kMostPeaks - 1) / kMostPeaks);
    for (std::size_t start = 0; start < samples.size(); start += run) {
        // A run made up only of NaN keeps this 0, so it still yields a value and later peaks do
        // not shift.
        float peak = 0.0f;
        for (std::size_t i = start; i < std::min(samples.size(), start + run); ++i) {
            if (!std::isnan(samples[i])) {
                peak = std::max(peak, std::fabs(samples[i]));
            }
        }
        peaks.push_back(std::min(peak, 1.0f));
    }
    return peaks;
}

}  // namespace wim_dax::story_studio
