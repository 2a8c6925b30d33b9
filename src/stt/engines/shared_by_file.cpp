/*
 * Identifies a file's present state by its resolved path, size and write time.
 */
#include "stt/engines/shared_by_file.h"

#include <system_error>

namespace wim_dax::stt::engines {

FileKey key_of(const std::filesystem::path& path) {
    std::error_code error;
    // Resolving lets different spellings of one path share a key; if it fails, the path is used as
    // given.
    auto canonical = std::filesystem::weakly_canonical(path, error);
    FileKey key{.path = error ? path : canonical};
    key.size = std::filesystem::file_size(path, error);
    key.written = std::filesystem::last_write_time(path, error);
    return key;
}

}  // namespace wim_dax::stt::engines
