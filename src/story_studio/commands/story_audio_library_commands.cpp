/*
 * Lists, stars, renames and deletes entries of the story audio library. Changes run as callbacks
 * inside modify_story_audio_items, and listeners are told only once that call has succeeded.
 * Deletion also removes files, but only those whose resolved path lies strictly inside the stories
 * folder, so a stored path pointing elsewhere costs the user nothing on disk.
 */
#include "story_studio/commands/story_audio_library_commands.h"

#include <algorithm>
#include <system_error>

#include "platform/log/log.h"
#include "story_studio/story_render_jobs.h"

namespace wim_dax::story_studio {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::story_studio";
constexpr std::string_view kItemGone = "Story audio item no longer exists.";

using Change = std::expected<void, std::string>;

// Runs `edit` on the entry with exactly that id under the library lock; the changed entry is
// returned and the change announced.
template <typename Edit>
std::expected<StoryAudioItem, std::string> change_item(shell::App& app, std::string_view id,
                                                       Edit edit) {
    // Copied inside the callback, because the reference to the entry must not be used after the
    // callback ends. The copy is returned only if the save succeeded.
    StoryAudioItem changed;
    auto saved = modify_story_audio_items([&](StoryAudioItems& items) -> Change {
        const auto found = std::ranges::find(items, id, &StoryAudioItem::id);
        if (found == items.end()) {
            return std::unexpected(std::string(kItemGone));
        }
        edit(*found);
        changed = *found;
        return {};
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    emit_story_audio_updated(app);
    return changed;
}

// A path whose metadata cannot be read is taken as already gone.
bool metadata_readable(const fs::path& path) {
    // Looks at a link itself and not at its target, so a dangling link still counts as present. A
    // missing file can show up as an error or as the not_found type, hence both tests.
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

// An error comes back only when a file inside the library could not be removed. A file that is
// already gone, or one outside the library that is left in place, counts as success, so its entry
// can still be deleted.
Change delete_output_file(const fs::path& path, const fs::path& stories) {
    if (!metadata_readable(path)) {
        return {};
    }
    if (!lies_strictly_inside(path, stories)) {
        log::warn(kLogTarget, "Left story audio file '{}' in place: it lies outside the library",
                  path.string());
        return {};
    }
    std::error_code error;
    fs::remove(path, error);
    if (error) {
        return std::unexpected("Failed to delete story audio file: " + error.message());
    }
    return {};
}

// Removes the whole folder that holds clips_path, with everything in it. The strict check matters
// most here: for /s/clips.json with /s as the stories folder, the parent is /s itself, and the
// entire library would go.
void delete_clip_folder(const fs::path& clips_path, const fs::path& stories) {
    const fs::path folder = clips_path.parent_path();
    if (!lies_strictly_inside(folder, stories)) {
        log::warn(kLogTarget, "Left story clip folder '{}' in place: it is no render folder",
                  folder.string());
        return;
    }
    // A folder that cannot be fully removed does not hold back the deletion of the entry.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace

// Both paths are resolved first, so ".." and links cannot make an outside path look like an inside
// one; the path itself need not exist. If either cannot be resolved the answer is false, which
// makes the callers leave the files alone.
bool lies_strictly_inside(const fs::path& path, const fs::path& root) {
    std::error_code error;
    const fs::path inner = fs::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const fs::path outer = fs::weakly_canonical(root, error);
    if (error) {
        return false;
    }
    // Compares whole path elements, not characters: with root /data/stories, /data/stories2/a
    // differs at the third element and is outside, while /data/stories/a matches the full root.
    auto [root_end, inner_at] =
        std::ranges::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    // A trailing separator leaves an empty last element on the root.
    if (root_end != outer.end() && !(std::next(root_end) == outer.end() && root_end->empty())) {
        return false;
    }
    // Something must remain after the root. The root itself, with or without a trailing separator,
    // is not inside itself.
    return inner_at != inner.end() && !inner_at->empty();
}

std::expected<StoryAudioItems, std::string> list_story_audio() {
    return load_story_audio_items();
}

std::expected<StoryAudioItem, std::string> toggle_story_audio_starred(shell::App& app,
                                                                      std::string_view id) {
    // Flips the stored value, not one sent by the caller, so two calls in a row cancel out.
    return change_item(app, id, [](StoryAudioItem& item) { item.starred = !item.starred; });
}

std::expected<StoryAudioItem, std::string> rename_story_audio(shell::App& app, std::string_view id,
                                                              std::string_view title) {
    return change_item(app, id,
                       [&](StoryAudioItem& item) { item.title = story_title_or_default(title); });
}

std::expected<void, std::string> delete_story_audio(shell::App& app, std::string_view id) {
    // Resolved before the library is opened for change, so a failure here leaves entries and files
    // untouched.
    const auto stories = stories_dir();
    if (!stories) {
        return std::unexpected(stories.error());
    }
    auto saved = modify_story_audio_items([&](StoryAudioItems& items) -> Change {
        const auto found = std::ranges::find(items, id, &StoryAudioItem::id);
        if (found == items.end()) {
            return std::unexpected(std::string(kItemGone));
        }
        // A copy, because erasing the entry below invalidates the iterator while its clips path is
        // still needed.
        const StoryAudioItem removed = *found;
        // The audio file goes first: if it cannot be deleted, the entry is not erased and the user
        // can try again.
        if (auto deleted = delete_output_file(removed.output_path, *stories); !deleted) {
            return deleted;
        }
        items.erase(found);
        // Runs after the erase, so the removed entry cannot match itself. If another entry still
        // uses the same clips path, the folder stays until the last of them is deleted.
        const bool clips_shared =
            removed.clips_path && std::ranges::any_of(items, [&](const StoryAudioItem& other) {
                return other.clips_path == removed.clips_path;
            });
        if (removed.clips_path && !clips_shared) {
            delete_clip_folder(*removed.clips_path, *stories);
        }
        return {};
    });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    emit_story_audio_updated(app);
    return {};
}

}  // namespace wim_dax::story_studio
