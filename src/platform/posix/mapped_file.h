#pragma once

// A regular file mapped read-only: its bytes are read from the page cache as they are reached,
// so a file too large to copy into memory can still be scanned once.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::posix {

class MappedFile {
public:
    // Fails with the system's reason, or "it is not a regular file".
    static std::expected<MappedFile, std::string> open(const std::filesystem::path& path);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace wim_dax::posix
