#include "platform/file_access/caller_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

// Absolute, and outside the kernel's folders both as written and once links are resolved.
std::expected<void, std::string> check_placement(std::string_view written,
                                                 const fs::path& resolved) {
    const fs::path path(written);
    if (!path.is_absolute()) {
        return Refusal("The path " + in_quotes(written) + " is relative; give an absolute path.");
    }
    for (const fs::path& form : {path, resolved}) {
        if (const auto folder = system_folder_of(form)) {
            return Refusal("The path " + in_quotes(written) + " lies in " + std::string(*folder) +
                           ", where files are neither read nor written for a caller.");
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

// At most the first 16 bytes, read without following a link or waiting on a writer.
std::string head_of(const fs::path& path) {
    const posix::UniqueFd file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    char bytes[16];
    const ssize_t got = file ? ::read(file.get(), bytes, sizeof bytes) : -1;
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : std::string();
}

}  // namespace

std::expected<fs::path, std::string> check_input_file(std::string_view path,
                                                      const InputFileKind& kind) {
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
    if (!S_ISREG(facts.st_mode)) {
        return Refusal("The " + std::string(kind.noun) + " " + in_quotes(path) +
                       " is not a regular file.");
    }
    const std::string extension = lower_extension(fs::path(path));
    if (std::ranges::find(kind.extensions, extension) == kind.extensions.end()) {
        return Refusal("The " + std::string(kind.noun) + " " + in_quotes(path) + " must end in " +
                       extension_list(kind.extensions) + ".");
    }
    if (static_cast<std::uint64_t>(facts.st_size) > kind.max_bytes) {
        return Refusal("The " + std::string(kind.noun) + " " + in_quotes(path) +
                       " is larger than " + std::to_string(kind.max_bytes >> 20) + " MB.");
    }
    return fs::path(path);
}

std::expected<fs::path, std::string> check_output_file(std::string_view path,
                                                       const OutputFileKind& kind) {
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
    struct stat facts {};
    if (::lstat(output.c_str(), &facts) != 0) {
        if (errno == ENOENT) {
            return output;
        }
        return Refusal(examine_error("output path", path, errno));
    }
    if (S_ISLNK(facts.st_mode)) {
        return Refusal(link_refusal(path));
    }
    if (!S_ISREG(facts.st_mode)) {
        return Refusal("The output path " + in_quotes(path) +
                       " names something other than a file.");
    }
    if (!kind.holds_type(head_of(output))) {
        return Refusal("The file " + in_quotes(path) + " exists and is not a " +
                       std::string(kind.noun) + ", so it is not replaced.");
    }
    return output;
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
