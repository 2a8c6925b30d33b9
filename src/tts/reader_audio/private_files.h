#pragma once

// Files that hold renderings of the user's text outside their place (manifests, covers, chapter
// lists, half-written exports) are made by this user alone (posix::write_new_private_file) and
// removed on every way out.

#include <filesystem>

namespace wim_dax::tts::reader_audio {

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
