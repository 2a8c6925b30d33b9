/*
 * Reads, writes and deletes one small token file; a file that is missing, unreadable, empty or
 * only line ends loads as no token.
 */
#include "platform/portal/restore_token_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/kv_store/file_write.h"

namespace wim_dax::platform::portal {

std::optional<std::string> RestoreTokenFile::load() const {
    std::ifstream file(path_, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string token((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only trailing line ends go: "abc\r\n" loads as "abc", while spaces stay.
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) {
        token.pop_back();
    }
    if (token.empty()) {
        return std::nullopt;
    }
    return token;
}

std::expected<void, std::string> RestoreTokenFile::save(std::string_view token) const {
    return kv_store::write_file_atomically(path_, token);
}

void RestoreTokenFile::forget() const {
    // The error_code overload reports instead of throwing, so forgetting an absent token does
    // nothing.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

}  // namespace wim_dax::platform::portal
