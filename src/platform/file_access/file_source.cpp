#include "platform/file_access/file_source.h"

#include <utility>

namespace wim_dax::file_access {

FileSource::FileSource(std::string path) : path_(std::move(path)) {}

FileSource::FileSource(const char* path) : path_(path) {}

FileSource::FileSource(const std::filesystem::path& path) : path_(path.string()) {}

FileSource::FileSource(std::string path, posix::UniqueFd opened)
    : path_(std::move(path)), opened_(std::make_shared<const posix::UniqueFd>(std::move(opened))) {}

std::string FileSource::read_path() const {
    return opened_ ? "/proc/self/fd/" + std::to_string(opened_->get()) : path_;
}

std::string FileSource::child_read_path() const {
    return opened_ ? std::string("/proc/self/fd/0") : path_;
}

}  // namespace wim_dax::file_access
