#include "platform/file_access/caller_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/posix/unique_fd.h"

namespace wim_dax::file_access {
namespace {

namespace fs = std::filesystem;
using Refusal = std::unexpected<std::string>;

// The kernel's own folders: their files are processes, devices and settings, no user's data.
constexpr std::array<std::string_view, 3> kSystemFolders = {"/proc", "/sys", "/dev"};

std::string in_quotes(std::string_view path) {
    return "'" + std::string(path) + "'";
}

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

std::string extension_list(std::span<const std::string_view> extensions) {
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) {
            list += i + 1 == extensions.size() ? " or " : ", ";
        }
        list += "." + std::string(extensions[i]);
    }
    return list;
}

std::optional<std::string_view> system_folder_of(const fs::path& path) {
    const std::string text = path.lexically_normal().string();
    for (const std::string_view folder : kSystemFolders) {
        if (text == folder || text.starts_with(std::string(folder) + "/")) {
            return folder;
        }
    }
    return std::nullopt;
}

std::string kernel_refusal(std::string_view path, std::string_view folder) {
    return "The path " + in_quotes(path) + " lies in " + std::string(folder) +
           ", where files are neither read nor written for a caller.";
}

// Absolute, and outside the kernel's folders both as written and once links are resolved.
std::expected<void, std::string> check_placement(std::string_view written,
                                                 const fs::path& resolved) {
    const fs::path path(written);
    if (!path.is_absolute()) {
        return Refusal("The path " + in_quotes(written) + " is relative; give an absolute path.");
    }
    for (const fs::path& form : {path, resolved}) {
        if (const auto folder = system_folder_of(form)) {
            return Refusal(kernel_refusal(written, *folder));
        }
    }
    return {};
}

std::string examine_error(std::string_view noun, std::string_view path, int error) {
    if (error == ENOENT || error == ENOTDIR) {
        return "The " + std::string(noun) + " " + in_quotes(path) + " does not exist.";
    }
    return "The " + std::string(noun) + " " + in_quotes(path) +
           " cannot be examined: " + std::strerror(error) + ".";
}

std::string link_refusal(std::string_view path) {
    return "The path " + in_quotes(path) + " is a link; give the file itself.";
}

// Opens as the routes' own opens reach the file (links in the middle followed), except that no
// magic link of /proc is crossed: one leads into another process's view of the files, which the
// path's text does not show. A link in the last part is never followed.
posix::UniqueFd open_as_reached(int folder, const char* path, std::uint64_t flags,
                                std::uint64_t mode = 0) {
    open_how how{};
    how.flags = flags | O_NOFOLLOW | O_CLOEXEC;
    how.mode = mode;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    return posix::UniqueFd(
        static_cast<int>(::syscall(SYS_openat2, folder, path, &how, sizeof how)));
}

// The kernel's folder whose file system holds the open file: judged by the file system, so a
// second mount of /proc or /sys, or a path of any spelling, is known for what it is.
std::optional<std::string_view> kernel_folder_of(int fd) {
    struct statfs system {};
    struct stat file {};
    struct stat devices {};
    if (::fstatfs(fd, &system) != 0 || ::fstat(fd, &file) != 0) {
        return "/proc";  // what cannot be told is not trusted
    }
    switch (system.f_type) {
        case PROC_SUPER_MAGIC:
            return "/proc";
        case SYSFS_MAGIC:
        case SECURITYFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
            return "/sys";
        case DEVPTS_SUPER_MAGIC:
            return "/dev";
        default:
            break;
    }
    if (::stat("/dev", &devices) == 0 && devices.st_dev == file.st_dev) {
        return "/dev";
    }
    return std::nullopt;
}

// Why the open failed, in the refusals' words.
std::string open_refusal(std::string_view noun, std::string_view path, int error) {
    if (error == ELOOP) {
        return "The path " + in_quotes(path) +
               " passes through a link of /proc, where files are neither read nor written for a "
               "caller.";
    }
    return examine_error(noun, path, error);
}

// At most the first 16 bytes of an open file, read without waiting on a writer and without
// moving its offset.
std::string head_of(int fd) {
    char bytes[16];
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

// The output's folder opened as the write will reach it, once the path may name an output of
// the kind there.
std::expected<posix::UniqueFd, std::string> open_output_place(std::string_view path,
                                                              const OutputFileKind& kind) {
    if (auto whole = check_no_nul(path); !whole) {
        return Refusal(whole.error());
    }
    const fs::path output(path);
    const fs::path folder = output.parent_path();
    std::error_code error;
    const fs::path resolved_folder = fs::canonical(folder, error);
    if (auto placed = check_placement(path, error ? folder : resolved_folder); !placed) {
        return Refusal(placed.error());
    }
    if (lower_extension(output) != kind.extension || output.stem().empty()) {
        return Refusal("The output path " + in_quotes(path) + " must name a file ending in ." +
                       std::string(kind.extension) + ".");
    }
    if (error || !fs::is_directory(resolved_folder, error)) {
        return Refusal("The folder " + in_quotes(folder.string()) +
                       " does not exist; the output goes into an existing folder.");
    }
    // The folder as the write will reach it; only a directory's own links ("." at the end of a
    // link) are followed here, since the folder is the path's middle.
    posix::UniqueFd place = open_as_reached(AT_FDCWD, (folder / ".").c_str(), O_PATH | O_DIRECTORY);
    if (!place) {
        return Refusal(open_refusal("folder", folder.string(), errno));
    }
    if (const auto kernel = kernel_folder_of(place.get())) {
        return Refusal(kernel_refusal(path, *kernel));
    }
    return place;
}

// What stands at the output's name, judged on the descriptor that opened it (with `flags`):
// nothing (no descriptor), or a regular file whose first bytes show the kind.
std::expected<posix::UniqueFd, std::string> open_existing_output(int place, std::string_view path,
                                                                 const OutputFileKind& kind,
                                                                 std::uint64_t flags) {
    const fs::path name = fs::path(path).filename();
    posix::UniqueFd existing = open_as_reached(place, name.c_str(), flags | O_NONBLOCK | O_NOCTTY);
    if (!existing && errno == ENOENT) {
        return existing;
    }
    if (!existing && errno == ELOOP) {
        return Refusal(link_refusal(path));
    }
    if (!existing) {
        return Refusal(examine_error("output path", path, errno));
    }
    struct stat facts {};
    if (::fstat(existing.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return Refusal("The output path " + in_quotes(path) +
                       " names something other than a file.");
    }
    if (!kind.holds_type(head_of(existing.get()))) {
        return Refusal("The file " + in_quotes(path) + " exists and is not a " +
                       std::string(kind.noun) + ", so it is not replaced.");
    }
    return existing;
}

}  // namespace

std::expected<void, std::string> check_no_nul(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        return Refusal(std::string(kPathWithNul));
    }
    return {};
}

std::expected<FileSource, std::string> check_input_file(std::string_view path,
                                                        const InputFileKind& kind) {
    if (auto whole = check_no_nul(path); !whole) {
        return Refusal(whole.error());
    }
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (auto placed = check_placement(path, resolved); !placed) {
        return Refusal(placed.error());
    }
    struct stat facts {};
    if (::lstat(std::string(path).c_str(), &facts) != 0) {
        return Refusal(examine_error(kind.noun, path, errno));
    }
    if (S_ISLNK(facts.st_mode)) {
        return Refusal(link_refusal(path));
    }
    const std::string not_regular =
        "The " + std::string(kind.noun) + " " + in_quotes(path) + " is not a regular file.";
    if (!S_ISREG(facts.st_mode)) {
        return Refusal(not_regular);
    }
    const std::string extension = lower_extension(fs::path(path));
    if (std::ranges::find(kind.extensions, extension) == kind.extensions.end()) {
        return Refusal("The " + std::string(kind.noun) + " " + in_quotes(path) + " must end in " +
                       extension_list(kind.extensions) + ".");
    }
    const std::string text(path);
    posix::UniqueFd file =
        open_as_reached(AT_FDCWD, text.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file) {
        return Refusal(open_refusal(kind.noun, path, errno));
    }
    // From here on what is judged is what was opened: the file every read will go through.
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return Refusal(not_regular);
    }
    if (static_cast<std::uint64_t>(facts.st_size) > kind.max_bytes) {
        return Refusal("The " + std::string(kind.noun) + " " + in_quotes(path) +
                       " is larger than " + std::to_string(kind.max_bytes >> 20) + " MB.");
    }
    if (const auto folder = kernel_folder_of(file.get())) {
        return Refusal(kernel_refusal(path, *folder));
    }
    return FileSource(text, std::move(file));
}

std::expected<fs::path, std::string> check_output_file(std::string_view path,
                                                       const OutputFileKind& kind) {
    const auto place = open_output_place(path, kind);
    if (!place) {
        return Refusal(place.error());
    }
    if (auto existing = open_existing_output(place->get(), path, kind, O_RDONLY); !existing) {
        return Refusal(existing.error());
    }
    return fs::path(path);
}

std::expected<posix::UniqueFd, std::string> open_checked_output(std::string_view path,
                                                                const OutputFileKind& kind) {
    const auto place = open_output_place(path, kind);
    if (!place) {
        return Refusal(place.error());
    }
    const fs::path name = fs::path(path).filename();
    // A file made or removed between the two opens is judged again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        posix::UniqueFd made = open_as_reached(place->get(), name.c_str(),
                                               O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
        if (made || errno != EEXIST) {
            if (!made) {
                return Refusal(examine_error("output path", path, errno));
            }
            return made;
        }
        auto existing = open_existing_output(place->get(), path, kind, O_RDWR);
        if (!existing) {
            return Refusal(existing.error());
        }
        if (*existing) {
            if (::ftruncate(existing->get(), 0) != 0) {
                return Refusal(examine_error("output path", path, errno));
            }
            return std::move(*existing);
        }
    }
    return Refusal(examine_error("output path", path, EAGAIN));
}

std::expected<void, std::string> move_checked_output(const fs::path& finished,
                                                     std::string_view path,
                                                     const OutputFileKind& kind) {
    const auto place = open_output_place(path, kind);
    if (!place) {
        return Refusal(place.error());
    }
    const std::string name = fs::path(path).filename().string();
    const auto moved = [&](unsigned flags) {
        return ::renameat2(AT_FDCWD, finished.c_str(), place->get(), name.c_str(), flags) == 0;
    };
    // A file system without these renames gets the plain one, right after the judgement.
    const auto unsupported = [] { return errno == EINVAL; };
    const auto put_failure = [&] {
        return Refusal("The file " + in_quotes(path) +
                       " cannot be put in place: " + std::strerror(errno) + ".");
    };
    // What comes to stand at the path between a judgement and the rename is judged in turn.
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto existing = open_existing_output(place->get(), path, kind, O_RDONLY);
        if (!existing) {
            return Refusal(existing.error());
        }
        if (!*existing) {
            if (moved(RENAME_NOREPLACE) || (unsupported() && moved(0))) {
                return {};
            }
            if (errno == EEXIST) {
                continue;
            }
            return put_failure();
        }
        // Swapped rather than renamed over, so that what was replaced can be looked at: only
        // the very file judged is let go; anything else is swapped back.
        struct stat judged {};
        struct stat replaced {};
        if (::fstat(existing->get(), &judged) != 0) {
            return put_failure();
        }
        if (!moved(RENAME_EXCHANGE)) {
            return unsupported() && moved(0) ? std::expected<void, std::string>() : put_failure();
        }
        if (::lstat(finished.c_str(), &replaced) == 0 && replaced.st_dev == judged.st_dev &&
            replaced.st_ino == judged.st_ino) {
            ::unlink(finished.c_str());
            return {};
        }
        if (!moved(RENAME_EXCHANGE)) {
            return put_failure();
        }
    }
    return Refusal(examine_error("output path", path, EAGAIN));
}

bool holds_wav(std::string_view head) {
    return head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WAVE";
}

bool holds_mp3(std::string_view head) {
    if (head.starts_with("ID3")) {
        return true;
    }
    return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
           (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0;
}

bool holds_mp4(std::string_view head) {
    return head.size() >= 8 && head.substr(4, 4) == "ftyp";
}

}  // namespace wim_dax::file_access
