/*
 * Checks that model side files exist, reads them whole and quotes paths for logs. Failures come
 * back as EngineError values: a missing file in require_files is ModelNotFound, while a failed
 * open or read carries the system's text taken from errno. read_text_file adds a UTF-8 check on
 * top of read_file.
 */
#include "stt/engines/file_io.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include <fmt/core.h>

#include "platform/text/utf8.h"

namespace wim_dax::stt::engines {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Call it straight after the failing C call, because a later library call may overwrite errno.
EngineError last_system_error() {
    return EngineError::io(std::error_code(errno, std::system_category()));
}

}  // namespace

bool has_metadata(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Both tests are needed, as a missing file can be reported through the status without an error
    // code. Links are followed, so a dangling one counts as missing.
    return !error && std::filesystem::exists(status);
}

std::expected<void, EngineError> require_files(std::initializer_list<std::filesystem::path> paths) {
    for (const auto& path : paths) {
        if (!has_metadata(path)) {
            return std::unexpected(EngineError::model_not_found(path));
        }
    }
    return {};
}

std::expected<std::string, EngineError> read_file(const std::filesystem::path& path) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(last_system_error());
    }
    std::string bytes;
    char buffer[1 << 16];
    while (true) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        // A short count means end of file or a read error, and ferror below tells them apart. A
        // file of exactly 65536 bytes takes a second pass that reads 0.
        if (count < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return std::unexpected(last_system_error());
    }
    return bytes;
}

std::expected<std::string, EngineError> read_text_file(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (bytes && !text::is_valid_utf8(*bytes)) {
        return std::unexpected(EngineError::io("stream did not contain valid UTF-8"));
    }
    return bytes;
}

std::string quoted_path(const std::filesystem::path& path) {
    std::string quoted = "\"";
    for (const char c : path.string()) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the `< 0x20`
        // test; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            quoted += fmt::format("\\u{{{:x}}}", byte);
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace wim_dax::stt::engines
