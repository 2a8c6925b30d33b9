/*
 * Unpacks speech archives and works out where models and packs may lie. `extract_tts_archive`
 * clears the destination, checks that the archive opens, picks the format from its name and hands
 * over to `models::unpack_archive`. A failure there comes back as a step, which is put into words
 * separately for tar and zip. Because the clearing comes first, a missing archive or an unknown
 * format also costs the old content. The remaining functions build names, URLs and candidate paths
 * or look through a folder, and share no state with the extraction.
 */
#include "tts/packs/tts_archives.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fmt/core.h>

#include "core/storage/model_storage_roots.h"
#include "core/storage/storage_paths.h"
#include "models/archive_extraction.h"
#include "platform/text/utf8.h"
#include "settings/settings_types.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;
using models::ArchiveKind;
using models::UnpackFailure;
using Step = UnpackFailure::Step;

constexpr std::string_view kDefaultMirror =
    "https://huggingface.co/Tavrolin/wim-dax-models/resolve/main/tts/releases";

// Only the ending counts, and its case matters: `a.tar.gz` is known, while `a.ZIP` and `a.tgz` are
// not. The content is not looked at.
std::optional<ArchiveKind> archive_kind(const fs::path& archive) {
    const auto name = archive.string();
    if (name.ends_with(".tar.gz")) {
        return ArchiveKind::TarGz;
    }
    if (name.ends_with(".tar.bz2")) {
        return ArchiveKind::TarBz2;
    }
    if (name.ends_with(".zip")) {
        return ArchiveKind::Zip;
    }
    return std::nullopt;
}

constexpr std::string_view kUnsafePath = "TTS archive contains unsafe path: ";

// There is no default label, so a compiler can warn when a step is added to the enum without a
// text here.
std::string tar_failure_text(const UnpackFailure& failure) {
    switch (failure.step) {
        case Step::Link:
            return "TTS archive contains unsupported links.";
        case Step::UnsafePath:
        case Step::ClimbingName:
        case Step::NoFileName:
        case Step::OtherType:
            return std::string(kUnsafePath) + failure.entry;
        case Step::CreateFolder:
            return "Failed to create TTS extraction directory: " + failure.detail;
        case Step::WriteEntry:
        case Step::TooLarge:
            return "Failed to extract TTS archive entry: " + failure.detail;
        // Opening and reading share one text for tar. It stands after the switch, so that each
        // path through the function returns something.
        case Step::Open:
        case Step::ReadEntry:
            break;
    }
    return "Failed to read TTS archive entry: " + failure.detail;
}

// Finer than the tar texts: a failed opening is told apart from a bad entry, and a climbing name
// has its own wording.
std::string zip_failure_text(const UnpackFailure& failure) {
    switch (failure.step) {
        case Step::Open:
            return "Failed to read zip archive: " + failure.detail;
        case Step::ReadEntry:
            return "Failed to read TTS zip entry: " + failure.detail;
        case Step::Link:
            return "TTS zip archive contains unsupported symlinks.";
        case Step::ClimbingName:
            return "TTS zip archive contains unsafe path: " + failure.entry;
        case Step::UnsafePath:
        case Step::NoFileName:
        case Step::OtherType:
            return std::string(kUnsafePath) + failure.entry;
        case Step::CreateFolder:
            return "Failed to create TTS zip directory: " + failure.detail;
        case Step::WriteEntry:
        case Step::TooLarge:
            break;
    }
    return "Failed to extract TTS zip entry: " + failure.detail;
}

std::expected<void, std::string> replace_destination(const fs::path& destination) {
    std::error_code error;
    // Looks at the destination itself, not through it. If it is a link, even one that leads
    // nowhere, `remove_all` takes away the link and leaves its target alone, and a real folder is
    // made in its place.
    if (fs::exists(fs::symlink_status(destination, error))) {
        fs::remove_all(destination, error);
        if (error) {
            return std::unexpected("Failed to clear archive destination: " + error.message());
        }
    }
    fs::create_directories(destination, error);
    if (error) {
        return std::unexpected("Failed to create archive destination: " + error.message());
    }
    return {};
}

// Opened and closed again just to learn the system's reason, such as a missing file or a lack of
// permission, which then stands in the message beside the archive's path.
std::expected<void, std::string> can_open(const fs::path& archive) {
    // `O_CLOEXEC` keeps the descriptor from leaking into a program that another thread may start
    // meanwhile.
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    ::close(fd);
    return {};
}

}  // namespace

// An empty name is no error and gives an empty path. Other names are judged by
// `models::safe_archive_entry_path`, and a refusal carries the same text as in the two failure
// functions.
std::expected<fs::path, std::string> sanitize_tts_archive_path(std::string_view entry) {
    if (entry.empty()) {
        return fs::path{};  // no normal component
    }
    if (auto path = models::safe_archive_entry_path(entry)) {
        return std::move(*path);
    }
    return std::unexpected(std::string(kUnsafePath) + std::string(entry));
}

std::string tts_models_base_url(std::string_view name) {
    std::string base(kDefaultMirror);
    // A value that is not valid UTF-8 is passed over, and the default mirror stays.
    if (const char* set = std::getenv("WIM_DAX_TTS_MODELS_BASE_URL");
        set != nullptr && text::is_valid_utf8(set)) {
        base = set;
    }
    // With the base `mirror//` and the name `a.zip` the result is `mirror/a.zip`. The loop also
    // ends on a base that is empty or made of slashes alone, which gives `/a.zip`.
    while (base.ends_with('/')) {
        base.pop_back();
    }
    return fmt::format("{}/{}", base, name);
}

std::expected<void, std::string> extract_tts_archive(const fs::path& archive,
                                                     const fs::path& destination) {
    // The archive must not lie inside `destination`: it would be deleted here, before it is
    // opened.
    if (auto cleared = replace_destination(destination); !cleared) {
        return cleared;
    }
    if (auto readable = can_open(archive); !readable) {
        return std::unexpected(
            fmt::format("Failed to open archive {}: {}", archive.string(), readable.error()));
    }
    const auto kind = archive_kind(archive);
    if (!kind) {
        return std::unexpected("Unsupported TTS archive format: " + archive.string());
    }
    auto unpacked = models::unpack_archive(archive, destination, *kind);
    if (unpacked) {
        return {};
    }
    return std::unexpected(*kind == ArchiveKind::Zip ? zip_failure_text(unpacked.error())
                                                     : tar_failure_text(unpacked.error()));
}

// Keeps the order of priority: all places of the first path come before those of the second.
std::vector<fs::path> list_entries_of_dirs(const std::vector<fs::path>& paths) {
    std::vector<fs::path> entries;
    for (const auto& path : paths) {
        for (auto& place : core::resolve_model_store_path(path)) {
            entries.push_back(std::move(place));
        }
    }
    return entries;
}

// Up to eight candidates go into the final expansion: four below the app's resources, then four in
// the model store. In each folder the archive comes before the unpacked folder of the same name.
// If the resources or the store cannot be found, their four are left out.
std::vector<fs::path> resource_qwen3_pack_source(const settings::AppSettings& settings,
                                                 std::string_view name) {
    const std::string archive = std::string(name) + ".tar.gz";
    std::vector<fs::path> candidates;
    if (const auto resources = core::resource_dir()) {
        for (const auto* folder : {"resources/tts-packs/qwen3", "resources/tts/qwen3"}) {
            candidates.push_back(*resources / folder / archive);
            candidates.push_back(*resources / folder / name);
        }
    }
    if (const auto store = tts_model_store_dir(settings)) {
        for (const auto& root : {*store / "qwen3", *store}) {
            candidates.push_back(root / archive);
            candidates.push_back(root / name);
        }
    }
    return list_entries_of_dirs(candidates);
}

// A folder that cannot be opened counts as one without weights.
bool dir_has_weight_files(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        return false;
    }
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) {
            return false;
        }
        const auto name = it->path().filename().string();
        const auto dot = name.rfind('.');
        // A name without a dot, or whose last dot is its first character, has no extension: `.npz`
        // is skipped, `a.npz` goes on.
        if (dot == std::string::npos || dot == 0) {
            continue;
        }
        const auto extension = std::string_view(name).substr(dot + 1);
        std::error_code status_error;
        // The extension is compared with its case, so `a.NPZ` does not count. The file type is
        // asked only after a match, and a folder named `a.npz` fails it.
        if ((extension == "safetensors" || extension == "npz") &&
            fs::is_regular_file(it->path(), status_error)) {
            return true;
        }
    }
    return false;
}

}  // namespace wim_dax::tts
