#pragma once

// Unpacking downloaded model archives and putting their contents where the engines expect them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wim_dax::models {

// Far above the largest model, so that only a hostile archive reaches it.
inline constexpr std::uint64_t kUnpackLimit = 64ULL * 1024 * 1024 * 1024;

// The part of the URL before the first "?" ends with ".tar.gz" (case-sensitive).
bool is_tar_gz_url(std::string_view url);

enum class ArchiveKind { TarGz, TarBz2, Zip };

// Why an archive was refused; each caller words it in its own messages.
struct UnpackFailure {
    enum class Step {
        Open,          // the file or the reader
        ReadEntry,     // a header or the ZIP directory
        Link,          // a symbolic or hard link
        UnsafePath,    // a root or a ".." part
        ClimbingName,  // ZIP: a stored name that is absolute or climbs above the root
        NoFileName,    // a file entry whose path names only the folder itself
        OtherType,     // neither a regular file nor a folder
        CreateFolder,  // a folder or a parent folder
        WriteEntry,    // creating or filling a file
        TooLarge,      // past the unpack limit
    };
    Step step;
    std::string entry;   // the stored name; empty for the archive as a whole
    std::string detail;  // the library's or the system's message
};

// A stored entry name as relative components with "." parts dropped; none when it is empty,
// absolute or holds a ".." part, so that it could leave the folder it is unpacked into.
std::optional<std::filesystem::path> safe_archive_entry_path(std::string_view name);

// Streams the archive into `folder` entry by entry, stopping at the first refusal; what was
// written before it stays. Only regular files and folders are written, with their permission
// bits but never set-id bits. Files that would together exceed `limit` bytes refuse the archive.
std::expected<void, UnpackFailure> unpack_archive(const std::filesystem::path& archive,
                                                  const std::filesystem::path& folder,
                                                  ArchiveKind kind,
                                                  std::uint64_t limit = kUnpackLimit);

// Streams a gzip-compressed tar file into `folder`. Archives are outside input: only regular
// files and folders are written, with their permission bits but never set-id bits; an absolute
// path, a ".." part, a link or any other entry type refuses the archive. The error is the
// reader's message or names the refused entry. Files that would together exceed `limit` bytes
// refuse the archive too.
std::expected<void, std::string> unpack_tar_gz(const std::filesystem::path& archive,
                                               const std::filesystem::path& folder,
                                               std::uint64_t limit = kUnpackLimit);

// Every non-folder entry below `folder`, depth first, links not followed.
std::expected<std::vector<std::filesystem::path>, std::string> collect_files_recursive(
    const std::filesystem::path& folder);

// The folder that holds what an archive unpacked: descends while the folder holds exactly one
// non-hidden subfolder and no files. None when `path` is not a folder that can be listed.
std::optional<std::filesystem::path> find_extracted_root_dir(const std::filesystem::path& path);

// Moves what an archive unpacked into `model_path`: the one file a file model needs, or the
// folder that holds a directory model's files.
std::expected<void, std::string> install_extracted_model(std::string_view model_id,
                                                         std::string_view filename,
                                                         bool is_directory,
                                                         const std::filesystem::path& extraction,
                                                         const std::filesystem::path& model_path);

// Per-model fix-ups after unpacking (the GigaAM file aliases).
std::expected<void, std::string> normalize_extracted_model_layout(
    std::string_view model_id, const std::filesystem::path& model_path);

}  // namespace wim_dax::models
