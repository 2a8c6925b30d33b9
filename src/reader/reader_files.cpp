/*
 * Checks for files and reads them whole, handing failures back as values: a status error counts as
 * no file, and a failed open or read becomes the system's message.
 */
#include "reader/reader_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace wim_dax::reader {

bool names_regular_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::expected<std::string, std::string> read_file_bytes(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    std::string bytes;
    char chunk[65536];
    std::size_t got = 0;
    // fread gives 0 both at the end and on an error, so ferror below tells them apart; an empty
    // file returns an empty string.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file.get())) > 0) {
        bytes.append(chunk, got);
    }
    if (std::ferror(file.get()) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return bytes;
}

}  // namespace wim_dax::reader
