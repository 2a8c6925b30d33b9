/*
 * Keeps a saved list of story recordings matched to the WAV files on disk. A load reads the index,
 * appends files that it lacks with facts taken from their name, times and header, drops entries
 * whose file is gone, sorts the rest, and writes the index back only if entries came or went.
 * Edits go through `modify_story_audio_items`, which holds one mutex across load, edit and save.
 * The helpers in the unnamed namespace take no lock themselves and count on their caller for it.
 * Errors travel upward as text in `std::expected`.
 */
#include "story_studio/story_audio_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <fmt/core.h>

#include "audio_toolkit/wav_reader.h"
#include "core/storage/storage_paths.h"
#include "platform/kv_store/file_write.h"
#include "platform/posix/system_error.h"
#include "platform/random/random.h"
#include "platform/text/trim.h"
#include "platform/text/utf8.h"
#include "story_studio/story_audio_files.h"
#include "story_studio/story_file_io.h"

namespace wim_dax::story_studio {
namespace {

constexpr const char* kIndexFile = "story-audio-index.json";
// Counts the slug alone; the '-', the UUID and `.wav` come on top of it in the file name.
constexpr std::size_t kSlugLimit = 100;

// The static is built at first use, which the language makes thread-safe. The mutex is not
// recursive: code that already holds it must call `load_unlocked` rather than
// `load_story_audio_items`, or the thread would lock it twice.
std::mutex& library_lock() {
    static std::mutex lock;
    return lock;
}

// Plain ASCII ranges, so the result does not depend on the locale and the bytes of a multi-byte
// UTF-8 character are all refused.
bool title_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '_';
}

// The kept characters, each run of spaces turned into one '-' between words.
std::string output_slug(std::string_view title) {
    // A space only sets `gap`; the '-' is written when the next kept character arrives, so a gap
    // with nothing after it leaves no trace. `My  Tale !` gives `My-Tale`: two spaces make one
    // '-', and the space before the dropped '!' makes none.
    std::string slug;
    bool gap = false;
    for (const char c : text::trim(title)) {
        if (!title_char(c)) {
            continue;
        }
        if (c == ' ') {
            // With nothing kept yet there is no word to divide: `! Tale` gives `Tale`, not
            // `-Tale`.
            gap = !slug.empty();
            continue;
        }
        if (gap) {
            slug += '-';
            gap = false;
        }
        slug += c;
    }
    // Reached when no character was kept, for example with a title wholly in Chinese. Such titles
    // share this name, and the UUID added by `new_story_audio_output_path` tells their files
    // apart.
    if (slug.empty()) {
        return "Story Studio";
    }
    // Each kept character is one byte, so the cut cannot split a character.
    slug.resize(std::min(slug.size(), kSlugLimit));
    return slug;
}

bool is_hex(std::string_view text) {
    return std::ranges::all_of(text, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Accepts 32 bare hex digits, or 36 characters with a '-' at the four usual places. Version and
// variant digits are not looked at.
bool is_uuid(std::string_view text) {
    if (text.size() == 32) {
        return is_hex(text);
    }
    if (text.size() != 36) {
        return false;
    }
    for (const std::size_t dash : {8u, 13u, 18u, 23u}) {
        if (text[dash] != '-') {
            return false;
        }
    }
    return is_hex(text.substr(0, 8)) && is_hex(text.substr(9, 4)) && is_hex(text.substr(14, 4)) &&
           is_hex(text.substr(19, 4)) && is_hex(text.substr(24));
}

// The name's extension as the library sees it: after the last '.', none for ".." or a name
// whose only '.' leads.
std::optional<std::string_view> extension_of(std::string_view name) {
    // `a.b.wav` gives `wav`, while `.wav` alone gives none and is therefore never listed. `a.`
    // gives an empty extension, which is not the same as none.
    const auto dot = name.rfind('.');
    if (name == ".." || dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

std::string scanned_title(std::string_view name) {
    // The name must already be known to end in `.wav`, as `add_scanned_files` makes sure; on a
    // name shorter than four characters the subtraction would wrap.
    std::string_view stem = name.substr(0, name.size() - 4);  // without ".wav"
    if (!text::is_valid_utf8(stem)) {
        return "Untitled Story";
    }
    // Undoes the naming of `new_story_audio_output_path`: `My-Tale-<uuid>` loses the id and its
    // dash. The stem must be longer than the id, which also keeps the index of the dash from
    // wrapping; a stem that is nothing but a UUID stays whole. One id at most is removed.
    for (const std::size_t length : {36u, 32u}) {
        if (stem.size() > length && stem[stem.size() - length - 1] == '-' &&
            is_uuid(stem.substr(stem.size() - length))) {
            stem.remove_suffix(length + 1);
            break;
        }
    }
    std::string title(stem);
    // A '-' that belonged to the title itself becomes a space as well, since the slug does not
    // tell the two apart.
    std::ranges::replace(title, '-', ' ');
    return story_title_or_default(title);
}

// Gives none for a time before 1970 or one too large for the result. The 999 in the bound leaves
// room for the milliseconds added after the multiplication. 2 seconds and 345678901 nanoseconds
// give 2345.
std::optional<std::int64_t> file_time_ms(std::int64_t seconds, std::uint32_t nanoseconds) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    if (seconds < 0 || seconds > (kMost - 999) / 1000) {
        return std::nullopt;
    }
    return seconds * 1000 + nanoseconds / 1000000;
}

// Creation time where the file system keeps one, else the modification time.
std::int64_t scanned_time_ms(const struct statx& facts) {
    std::optional<std::int64_t> ms;
    // The mask tells which times were really filled in. A creation time that `file_time_ms`
    // refuses also falls through to the modification time; with neither usable, the item is dated
    // now and so sorts among the newest.
    if ((facts.stx_mask & STATX_BTIME) != 0) {
        ms = file_time_ms(facts.stx_btime.tv_sec, facts.stx_btime.tv_nsec);
    }
    if (!ms && (facts.stx_mask & STATX_MTIME) != 0) {
        ms = file_time_ms(facts.stx_mtime.tv_sec, facts.stx_mtime.tv_nsec);
    }
    return ms.value_or(now_unix_ms());
}

StoryAudioItem scanned_item(const std::filesystem::path& path, std::string_view name,
                            const struct statx& facts) {
    StoryAudioItem item;
    // Built from the file name and not at random, so a file with a valid UTF-8 name gets the same
    // id if it is scanned again.
    item.id = "file:" + std::string(text::is_valid_utf8(name) ? name : "story-audio.wav");
    item.title = scanned_title(name);
    item.output_path = text::utf8_lossy(path.native());
    item.created_at_ms = scanned_time_ms(facts);
    // An unreadable header does not keep the file out of the list: it is entered with duration 0
    // and the default story rate.
    item.duration_ms = read_wav_duration_ms(path).value_or(0);
    item.sample_rate_hz = read_wav_sample_rate(path).value_or(kStorySampleRate);
    return item;
}

// Lets the `unique_ptr` close the listing on the error returns too.
struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Adds the WAV files that the index lacks; true when one was added.
std::expected<bool, std::string> add_scanned_files(const std::filesystem::path& dir,
                                                   StoryAudioItems& items) {
    // Paths are compared as text, in the same lossy UTF-8 form that `scanned_item` stores, so a
    // file entered by an earlier scan is recognised.
    std::unordered_set<std::string> known;
    for (const auto& item : items) {
        known.insert(item.output_path);
    }
    std::unique_ptr<DIR, DirClose> listing(::opendir(dir.c_str()));
    if (!listing) {
        return std::unexpected("Failed to read story audio directory: " +
                               posix::os_error_text(errno));
    }
    bool changed = false;
    for (;;) {
        // `readdir` returns null both at the end and on failure, and sets errno only on failure.
        // Without the reset, an old errno value would turn a normal end into an error.
        errno = 0;
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return std::unexpected("Failed to read story audio entry: " +
                                       posix::os_error_text(errno));
            }
            return changed;
        }
        const std::string_view name = entry->d_name;
        // The match is case-sensitive, so `A.WAV` is passed over.
        if (name == "." || extension_of(name) != "wav") {
            continue;
        }
        const auto path = dir / name;
        // A listed file is passed over before it is opened: every load meets them all.
        if (!known.insert(text::utf8_lossy(path.native())).second) {
            continue;
        }
        struct statx facts {};
        // For a symbolic link this takes the times of the link itself, not of its target. A
        // failure here ends the whole load, not just this entry.
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME,
                    &facts) != 0) {
            return std::unexpected("Failed to inspect story audio file: " +
                                   posix::os_error_text(errno));
        }
        items.push_back(scanned_item(path, name, facts));
        changed = true;
    }
}

std::expected<StoryAudioItems, std::string> read_index(const std::filesystem::path& index) {
    struct stat facts {};
    // An index that `stat` cannot reach counts as empty, so a first load builds the list from the
    // folder scan alone. An index that is there but cannot be read or parsed is an error, and it
    // is not overwritten.
    if (::stat(index.c_str(), &facts) != 0) {
        return StoryAudioItems{};
    }
    auto text = read_story_file(index);
    if (!text) {
        return std::unexpected("Failed to read story audio index: " + text.error());
    }
    auto items = parse_story_audio_index(*text);
    if (!items) {
        return std::unexpected("Failed to parse story audio index: " + items.error());
    }
    return items;
}

// `items` are in library order already.
std::expected<void, std::string> write_index(const StoryAudioItems& items) {
    auto dir = stories_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    if (auto written =
            kv_store::write_file_atomically(*dir / kIndexFile, story_audio_index_text(items));
        !written) {
        return std::unexpected("Failed to write story audio index: " + written.error());
    }
    return {};
}

// The caller must hold the library lock, because this may write the index as well as read it.
// `modify_story_audio_items` uses it for that reason.
std::expected<StoryAudioItems, std::string> load_unlocked() {
    auto dir = stories_dir();
    if (!dir) {
        return std::unexpected(dir.error());
    }
    auto items = read_index(*dir / kIndexFile);
    if (!items) {
        return items;
    }
    auto added = add_scanned_files(*dir, *items);
    if (!added) {
        return std::unexpected(added.error());
    }
    const auto gone = std::ranges::remove_if(
        *items, [](const StoryAudioItem& item) { return !story_path_exists(item.output_path); });
    // Must come before `erase`, which invalidates the iterators in `gone`. A change of order alone
    // does not count and is not written back.
    const bool changed = *added || !gone.empty();
    items->erase(gone.begin(), gone.end());
    sort_into_library_order(*items);
    if (changed) {
        if (auto saved = write_index(*items); !saved) {
            return std::unexpected(saved.error());
        }
    }
    return items;
}

std::expected<audio_toolkit::WavReader, std::string> wav_header(const std::filesystem::path& path) {
    auto reader = audio_toolkit::WavReader::open_file(path);
    if (!reader) {
        return std::unexpected("Failed to read story WAV metadata: " + reader.error());
    }
    return reader;
}

}  // namespace

// An existing directory is no error for `create_directories`, so this can run before each load and
// write.
std::expected<std::filesystem::path, std::string> stories_dir() {
    auto data = core::app_data_dir();
    if (!data) {
        return std::unexpected("Failed to resolve app data directory: " + data.error());
    }
    auto dir = *data / "stories";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        return std::unexpected("Failed to create stories directory: " +
                               posix::os_error_text(error.value()));
    }
    return dir;
}

// Only makes up a path; the file itself is not created here.
std::expected<std::filesystem::path, std::string> new_story_audio_output_path(
    std::string_view title) {
    auto dir = stories_dir();
    if (!dir) {
        return dir;
    }
    return *dir / fmt::format("{}-{}.wav", output_slug(title), random::uuid_v4());
}

std::string story_title_or_default(std::string_view title) {
    const auto trimmed = text::trim(title);
    return trimmed.empty() ? "Untitled Story" : std::string(trimmed);
}

std::int64_t unix_ms_at(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    if (since.count() < 0) {
        return 0;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t now_unix_ms() {
    return unix_ms_at(std::chrono::system_clock::now());
}

void sort_into_library_order(StoryAudioItems& items) {
    // Gives false for two equal items, as the sort algorithms require of an order. A starred item
    // from 2020 comes before an unstarred one from 2024.
    const auto before = [](const StoryAudioItem& a, const StoryAudioItem& b) {
        if (a.starred != b.starred) {
            return a.starred;
        }
        return a.created_at_ms > b.created_at_ms;
    };
    // The index is kept in this order, so a loaded list mostly is already; a stable sort of
    // a sorted list would leave it as it is, at the cost of moving every entry.
    if (!std::ranges::is_sorted(items, before)) {
        std::ranges::stable_sort(items, before);
    }
}

std::expected<StoryAudioItems, std::string> load_story_audio_items() {
    std::lock_guard lock(library_lock());
    return load_unlocked();
}

std::expected<void, std::string> save_story_audio_index(const StoryAudioItems& items) {
    // Sorted on a copy before the lock is taken, which keeps the locked part short. The list
    // replaces the index without a merge: an entry left out here whose WAV is still in the folder
    // comes back as a scanned item at the next load.
    auto sorted = items;
    sort_into_library_order(sorted);
    std::lock_guard lock(library_lock());
    return write_index(sorted);
}

std::expected<void, std::string> upsert_story_audio_item(const StoryAudioItem& item) {
    auto changed = modify_story_audio_items([&](StoryAudioItems& items) {
        // Matching by path matters for a WAV just written: the load inside
        // `modify_story_audio_items` may already have listed it under a `file:` id, and that entry
        // has to give way to `item`.
        std::erase_if(items, [&](const StoryAudioItem& other) {
            return other.id == item.id || other.output_path == item.output_path;
        });
        items.push_back(item);
        return std::expected<void, std::string>{};
    });
    if (!changed) {
        return std::unexpected(changed.error());
    }
    return {};
}

std::expected<StoryAudioItems, std::string> modify_story_audio_items(
    const std::function<std::expected<void, std::string>(StoryAudioItems&)>& change) {
    // Held while `change` runs, so `change` must not call the public load, save, upsert or modify
    // functions.
    std::lock_guard lock(library_lock());
    auto items = load_unlocked();
    if (!items) {
        return items;
    }
    // On failure the edited list is dropped. A rewrite that the load made to match the folder
    // stays in place.
    if (auto changed = change(*items); !changed) {
        return std::unexpected(changed.error());
    }
    sort_into_library_order(*items);
    if (auto saved = write_index(*items); !saved) {
        return std::unexpected(saved.error());
    }
    return items;
}

std::expected<std::uint32_t, std::string> read_wav_duration_ms(const std::filesystem::path& path) {
    auto reader = wav_header(path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    const auto& spec = reader->spec();
    // Avoids a division by zero: such a header yields duration 0, not an error.
    if (spec.sample_rate == 0 || spec.channels == 0) {
        return 0u;
    }
    // The total counts the samples of all channels, so it is divided down to one channel first:
    // 96000 samples in 2 channels make 48000, which at 48000 Hz is one second.
    return story_samples_to_ms(reader->total_samples() / spec.channels, spec.sample_rate);
}

std::expected<std::uint32_t, std::string> read_wav_sample_rate(const std::filesystem::path& path) {
    auto reader = wav_header(path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    return reader->spec().sample_rate;
}

}  // namespace wim_dax::story_studio
