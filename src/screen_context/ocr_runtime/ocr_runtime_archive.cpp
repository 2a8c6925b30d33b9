/*
 * Unpacks a gzip-compressed tar with libarchive, treating each name and link in it as untrusted.
 * An entry's path is reduced to plain components, its parent folders are created without following
 * links, and then it is written according to its kind. The first refused entry ends the unpacking
 * with an error. When the archive is exhausted, the finished tree is walked once more to see where
 * its links really lead. The destination must already exist, since only folders below it are
 * created.
 */
#include "screen_context/ocr_runtime/ocr_runtime_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace wim_dax::screen_context::ocr_runtime {
namespace {

namespace fs = std::filesystem;
using Unpacked = std::expected<void, std::string>;

// Used both as libarchive's block size for reading the file and as the size of the buffer that
// carries file contents.
constexpr std::size_t kReadBlock = 64 * 1024;

std::string system_error_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Returning std::unexpected rather than one expected type lets functions with different results
// share this helper.
std::unexpected<std::string> failure(std::string_view what, const std::string& detail) {
    return std::unexpected(std::string(what) + detail);
}

// libarchive may have no message set and then returns null, from which a std::string must not be
// built.
std::string reader_error(archive* reader) {
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unknown archive error";
}

// The entry's path as relative components: "." parts go; a root or ".." refuses it.
std::expected<fs::path, std::string> sanitize_entry_path(const std::string& stored) {
    if (stored.starts_with('/')) {
        return failure("OCR runtime archive contains unsafe path: ", stored);
    }
    fs::path relative;
    for (const auto& part : fs::path(stored)) {
        // Any ".." is refused, even in "a/../b", which would stay inside; link targets are treated
        // more leniently. In contrast "./python/bin/" is accepted and becomes "python/bin", its
        // trailing slash giving an empty part that is dropped.
        if (part == "..") {
            return failure("OCR runtime archive contains unsafe path: ", stored);
        }
        if (!part.empty() && part != ".") {
            relative /= part;
        }
    }
    return relative;
}

// Drops entries that come to nothing, such as "./", and the side files macOS adds to archives. It
// runs after the path check, so an unsafe name is refused even if it would have been skipped.
bool is_skipped(const fs::path& relative) {
    if (relative.empty() || relative.filename().string().starts_with("._")) {
        return true;
    }
    for (const auto& part : relative) {
        if (part == "__MACOSX") {
            return true;
        }
    }
    return false;
}

// Creates the folders of `relative` below the destination one by one; a link or a file on
// the way refuses the entry, so that nothing is written through a link.
Unpacked make_folders(const fs::path& destination, const fs::path& relative,
                      const std::string& stored) {
    fs::path folder = destination;
    for (const auto& part : relative) {
        folder /= part;
        struct stat status {};
        // lstat reports on a link itself, where stat would report on the folder behind it and hide
        // the link. For "a/b/c" the levels a, a/b and a/b/c are examined in turn, each before
        // anything is created below it.
        if (::lstat(folder.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode)) {
                return failure("OCR runtime archive writes through a link: ", stored);
            }
            if (!S_ISDIR(status.st_mode)) {
                return failure("Failed to create OCR runtime extraction directory: ",
                               folder.string() + ": " + system_error_text(ENOTDIR));
            }
            continue;
        }
        // Only a missing name may be created. If something else creates the folder between the two
        // calls, EEXIST is accepted.
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)) {
            return failure("Failed to create OCR runtime extraction directory: ",
                           folder.string() + ": " + system_error_text(errno));
        }
    }
    return {};
}

// Removes a file or link at `target`, leaving a missing one alone.
Unpacked clear_target(const fs::path& target, std::string_view what) {
    // unlink removes a link and not what it points to. It fails on a folder, which is then removed
    // with its contents, so a later entry replaces an earlier one of the same name.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        std::error_code error;
        fs::remove_all(target, error);
        if (error) {
            return failure(what, target.string() + ": " + error.message());
        }
    }
    return {};
}

Unpacked write_file(archive* reader, archive_entry* entry, const fs::path& target,
                    std::vector<char>& buffer) {
    if (auto cleared = clear_target(target, "Failed to extract OCR runtime archive: "); !cleared) {
        return cleared;
    }
    // Only the executable bit of the stored mode survives: 0700 becomes 0755 and 0600 becomes
    // 0644, while special bits such as set-user-ID are dropped.
    const mode_t mode = (archive_entry_perm(entry) & 0111) != 0 ? 0755 : 0644;
    const int fd =
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        return failure("Failed to extract OCR runtime archive: ",
                       target.string() + ": " + system_error_text(errno));
    }
    Unpacked written;
    for (;;) {
        const la_ssize_t read = archive_read_data(reader, buffer.data(), buffer.size());
        if (read == 0) {
            break;
        }
        if (read < 0) {
            written = failure("Failed to extract OCR runtime archive: ", reader_error(reader));
            break;
        }
        // write may accept fewer bytes than offered; the loop goes on from where it stopped until
        // the whole block is out.
        for (la_ssize_t done = 0; done < read;) {
            const ssize_t n = ::write(fd, buffer.data() + done, static_cast<size_t>(read - done));
            if (n <= 0) {
                written = failure("Failed to extract OCR runtime archive: ",
                                  target.string() + ": " + system_error_text(errno));
                break;
            }
            done += n;
        }
        // The break above leaves only the inner loop; this one ends the reading, so the descriptor
        // is still closed below.
        if (!written) {
            break;
        }
    }
    ::fchmod(fd, mode);  // the process's umask must not narrow an interpreter's mode
    ::close(fd);
    return written;
}

Unpacked write_folder(const fs::path& destination, const fs::path& relative,
                      const std::string& stored) {
    return make_folders(destination, relative, stored);
}

Unpacked write_symlink(const fs::path& destination, const fs::path& relative,
                       const std::string& link_name) {
    // The target is resolved from the link's own folder, as the file system would do it. The
    // resolved path serves only as a check; the link is created with its original text and so
    // stays relative.
    if (auto resolved = resolve_ocr_runtime_link_target(relative.parent_path(), link_name);
        !resolved) {
        return std::unexpected(resolved.error());
    }
    const fs::path target = destination / relative;
    if (auto cleared = clear_target(target, "Failed to replace OCR runtime symlink: "); !cleared) {
        return cleared;
    }
    if (::symlink(link_name.c_str(), target.c_str()) != 0) {
        return failure("Failed to extract OCR runtime symlink: ",
                       target.string() + ": " + system_error_text(errno));
    }
    return {};
}

// Tar names a hard link's target from the archive's top; it must be a regular file written
// already, reached without passing a link.
Unpacked write_hardlink(const fs::path& destination, const fs::path& relative,
                        const std::string& link_name) {
    const auto resolved = resolve_ocr_runtime_link_target(fs::path(), link_name);
    if (!resolved) {
        return std::unexpected(resolved.error());
    }
    fs::path source = destination;
    for (const auto& part : *resolved) {
        source /= part;
        struct stat status {};
        // Every part but the last must be a real folder and the last a regular file. A missing
        // part fails too, so a hard link cannot come before the file it names.
        if (::lstat(source.c_str(), &status) != 0 || S_ISLNK(status.st_mode) ||
            (source != destination / *resolved && !S_ISDIR(status.st_mode)) ||
            (source == destination / *resolved && !S_ISREG(status.st_mode))) {
            return failure("Failed to extract OCR runtime hard link: ",
                           link_name + " is not a file written by the archive");
        }
    }
    const fs::path target = destination / relative;
    if (auto cleared = clear_target(target, "Failed to extract OCR runtime hard link: ");
        !cleared) {
        return cleared;
    }
    if (::link(source.c_str(), target.c_str()) != 0) {
        return failure("Failed to extract OCR runtime hard link: ",
                       target.string() + ": " + system_error_text(errno));
    }
    return {};
}

Unpacked unpack_entry(archive* reader, archive_entry* entry, const fs::path& destination,
                      std::vector<char>& buffer) {
    const char* path_text = archive_entry_pathname(entry);
    const std::string stored = path_text != nullptr ? path_text : "";
    const auto relative = sanitize_entry_path(stored);
    if (!relative) {
        return std::unexpected(relative.error());
    }
    if (is_skipped(*relative)) {
        return {};
    }
    // An archive need not list a folder before its contents, so the parents are made here for
    // every kind of entry.
    if (auto parents = make_folders(destination, relative->parent_path(), stored); !parents) {
        return parents;
    }
    const char* hardlink = archive_entry_hardlink(entry);
    // Tested before the file type, because tar marks a hard link by its link name and need not
    // give the type of the file behind it; the switch could not be relied on to recognize it.
    if (hardlink != nullptr) {
        return write_hardlink(destination, *relative, hardlink);
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (target == nullptr || *target == '\0') {
                return std::unexpected(
                    std::string("OCR runtime archive link entry is missing its target."));
            }
            return write_symlink(destination, *relative, target);
        }
        case AE_IFDIR:
            return write_folder(destination, *relative, stored);
        case AE_IFREG:
            return write_file(reader, entry, destination / *relative, buffer);
        // Devices, pipes and sockets end up here and stop the unpacking instead of being passed
        // over.
        default:
            return failure("OCR runtime archive contains an unsupported entry: ", stored);
    }
}

// Each entry's link was checked as text, but a link that passes through another one is resolved
// by the file system: follow every link the archive made and refuse one that leads outside.
Unpacked links_stay_inside(const fs::path& destination) {
    std::error_code error;
    // Made canonical because the paths compared with it are; a destination itself reached through
    // a link would otherwise look like a different place.
    const fs::path top = fs::canonical(destination, error);
    if (error) {
        return failure("Failed to check OCR runtime links: ", error.message());
    }
    // The iterator does not descend through links to folders by default, so the walk stays in the
    // tree and meets each link as an entry.
    for (fs::recursive_directory_iterator it(destination, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_symlink(error)) {
            continue;
        }
        const fs::path reached = fs::weakly_canonical(it->path(), error);
        // With top /d, a link reaching /d/bin/python gives "bin/python" and passes, while one
        // reaching /x gives "../x" and is refused. The text check can miss such a case: if d/e/a
        // links to "../..", the target "d/e/a/../x" reads as d/e/x but leads beside the
        // destination.
        const fs::path inside = reached.lexically_relative(top);
        if (error || inside.empty() || *inside.begin() == "..") {
            return failure("OCR runtime archive contains a link that leads outside it: ",
                           it->path().lexically_relative(destination).string());
        }
    }
    if (error) {
        return failure("Failed to check OCR runtime links: ", error.message());
    }
    return {};
}

// Lets unique_ptr release the reader on every return, including the early ones after a failure.
struct ReaderFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

}  // namespace

std::expected<fs::path, std::string> resolve_ocr_runtime_link_target(const fs::path& base,
                                                                     const std::string& link_name) {
    // Checked before joining, because appending an absolute path to a std::filesystem::path
    // discards the base.
    if (link_name.starts_with('/')) {
        return failure("OCR runtime archive contains unsafe link target: ", link_name);
    }
    const fs::path joined = base / link_name;
    // Works as a stack on the text alone, without touching the disk. From base python/bin,
    // "../lib/x" pops bin and gives python/lib/x; "../../../x" finds the stack empty at its third
    // ".." and is refused.
    std::vector<fs::path> kept;
    for (const auto& part : joined) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (kept.empty()) {
                return failure("OCR runtime archive contains unsafe link target: ",
                               joined.string());
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    fs::path resolved;
    for (const auto& part : kept) {
        resolved /= part;
    }
    return resolved;
}

Unpacked unpack_ocr_runtime_archive(const fs::path& archive_path, const fs::path& destination) {
    std::unique_ptr<archive, ReaderFree> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), archive_path.c_str(), kReadBlock) != ARCHIVE_OK) {
        return failure("Failed to open OCR runtime archive: ", reader_error(reader.get()));
    }
    std::vector<char> buffer(kReadBlock);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return links_stay_inside(destination);
        }
        // A mere warning still delivers a usable entry and is let through; codes below
        // ARCHIVE_WARN mean the entry or the whole archive cannot be read.
        if (status < ARCHIVE_WARN) {
            return failure("Failed to read OCR runtime archive entry: ",
                           reader_error(reader.get()));
        }
        if (auto unpacked = unpack_entry(reader.get(), entry, destination, buffer); !unpacked) {
            return unpacked;
        }
    }
}

}  // namespace wim_dax::screen_context::ocr_runtime
