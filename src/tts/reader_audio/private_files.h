#pragma once

// Files that hold renderings of the user's text outside their place (manifests, covers, chapter
// lists, half-written exports): made by this user alone, and removed on every way out.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::tts::reader_audio {

// Creates `path`, which must not exist, with mode 0600 and writes `bytes`; the system's
// description on failure, with nothing left behind.
std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                    std::string_view bytes);

// Removes its file when dropped, unless released first; a failure to remove is ignored.
class FileRemoval {
public:
    FileRemoval() = default;
    explicit FileRemoval(std::filesystem::path path) : path_(std::move(path)) {}
    FileRemoval(const FileRemoval&) = delete;
    FileRemoval& operator=(const FileRemoval&) = delete;
    FileRemoval(FileRemoval&& other) noexcept : path_(std::move(other.path_)) {
        other.path_.clear();
    }
    ~FileRemoval();

    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

}  // namespace wim_dax::tts::reader_audio
