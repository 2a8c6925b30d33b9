#include "convo/context_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"

namespace wim_dax::convo {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 31> FOLDER_SKIPPED_EXTENSIONS = {
    "png", "jpg", "jpeg", "gif",  "bmp", "ico",  "webp", "mp3", "mp4",        "wav", "ogg",
    "avi", "mov", "zip",  "tar",  "gz",  "rar",  "7z",   "exe", "dll",        "so",  "dylib",
    "bin", "o",   "a",    "wasm", "pdf", "onnx", "pt",   "pth", "safetensors"};

// The text of the file, or why it cannot be read as UTF-8 text.
std::expected<std::string, std::string> read_utf8(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(std::strerror(errno));
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::unexpected(std::strerror(errno));
    }
    if (!text::is_valid_utf8(text)) {
        return std::unexpected("stream did not contain valid UTF-8");
    }
    return text;
}

std::string path_text(const fs::path& path) {
    return text::utf8_lossy(path.native());
}

bool has_skipped_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    const std::string extension = text::to_lower_ascii(name.substr(dot + 1));
    return std::ranges::find(FOLDER_SKIPPED_EXTENSIONS, extension) !=
           FOLDER_SKIPPED_EXTENSIONS.end();
}

class FolderWalk {
public:
    explicit FolderWalk(std::string folder_text) : folder_text_(std::move(folder_text)) {}

    void walk(const fs::path& directory) {
        struct stat info {};
        if (::stat(directory.c_str(), &info) != 0 ||
            !visited_.emplace(info.st_dev, info.st_ino).second) {
            return;
        }
        std::error_code error;
        fs::directory_iterator entries(directory, error);
        if (error) {
            return;
        }
        for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
            if (error) {
                return;
            }
            const fs::path path = directory / entry->path().filename();
            const std::string name = entry->path().filename().string();
            std::error_code kind_error;
            if (fs::is_directory(path, kind_error)) {
                if (!name.starts_with('.')) {
                    walk(path);
                }
                continue;
            }
            consider_folder_file(path, name);
        }
    }

    std::vector<FolderFile> take() { return std::move(files_); }

private:
    void consider_folder_file(const fs::path& path, std::string_view name) {
        if (files_.size() >= FOLDER_MAX_FILES || bytes_ >= FOLDER_MAX_TOTAL_BYTES ||
            name.starts_with('.') || has_skipped_extension(name)) {
            return;
        }
        std::error_code error;
        const auto size = fs::file_size(path, error);
        if (error || size > CONTEXT_FILE_MAX_BYTES || bytes_ + size > FOLDER_MAX_TOTAL_BYTES) {
            return;
        }
        auto text = read_utf8(path);
        if (!text) {
            return;
        }
        bytes_ += size;
        files_.push_back({relative(path), std::move(*text)});
    }

    std::string relative(const fs::path& path) const {
        std::string text = path_text(path);
        if (!text.starts_with(folder_text_)) {
            return text;
        }
        text.erase(0, folder_text_.size());
        const auto start = text.find_first_not_of('/');
        return start == std::string::npos ? std::string() : text.substr(start);
    }

    std::string folder_text_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::vector<FolderFile> files_;
    std::uint64_t bytes_ = 0;
};

}  // namespace

std::expected<std::string, std::string> read_context_file(const fs::path& path) {
    const std::string text = path_text(path);
    std::error_code error;
    const auto status = fs::status(path, error);
    if (!fs::exists(status)) {
        return std::unexpected(fmt::format("File not found: {}", text));
    }
    const auto size = fs::is_directory(status) ? 0 : fs::file_size(path, error);
    if (error) {
        return std::unexpected(fmt::format("Cannot read file metadata: {}", error.message()));
    }
    if (size > CONTEXT_FILE_MAX_BYTES) {
        return std::unexpected(
            fmt::format("File too large ({} bytes, max {})", size, CONTEXT_FILE_MAX_BYTES));
    }
    auto content = read_utf8(path);
    if (!content) {
        return std::unexpected(
            fmt::format("Failed to read file (not valid UTF-8?): {}", content.error()));
    }
    return std::move(*content);
}

std::string context_file_label(const fs::path& path) {
    const auto name = path.filename();
    return name.empty() ? path_text(path) : path_text(name);
}

std::vector<FolderFile> collect_folder_files(const std::string& folder_text) {
    FolderWalk walk(folder_text);
    walk.walk(fs::path(folder_text));
    return walk.take();
}

}  // namespace wim_dax::convo
