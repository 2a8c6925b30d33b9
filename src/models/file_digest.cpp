/*
 * Hashes a file with OpenSSL's SHA-256 in reads of a fixed size, so memory use follows the buffer
 * and not the file, and compares digests as text.
 */
#include "models/file_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/utils/hex_digest.h"

namespace wim_dax::models {
namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
// unique_ptr calls its deleter only for a non-null pointer, so fclose never sees a file that
// failed to open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::expected<std::string, DigestError> sha256_file_hex(const std::filesystem::path& path,
                                                        std::size_t buffer_size) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::unexpected(DigestError{true, std::strerror(errno)});
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::unexpected(DigestError{false, "SHA-256 is not available."});
    }
    // The size must be above zero: with an empty buffer a read returns 0, which never counts as
    // short, and the loop would not end.
    std::vector<unsigned char> buffer(buffer_size);
    while (true) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (read > 0) {
            EVP_DigestUpdate(context.get(), buffer.data(), read);
        }
        // A short read means end of file or an error, and ferror tells which. With a 4096-byte
        // buffer, 10000 bytes arrive as 4096, 4096 and 1808; 8192 bytes need a third read of 0 to
        // stop.
        if (read < buffer.size()) {
            if (std::ferror(file.get())) {
                return std::unexpected(DigestError{false, std::strerror(errno)});
            }
            break;
        }
    }
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest.data(), &length);
    return core::hex_digest(digest);
}

bool digests_match(std::string_view expected, std::string_view actual) {
    return std::ranges::equal(expected, actual, [](unsigned char a, unsigned char b) {
        return std::tolower(a) == std::tolower(b);
    });
}

}  // namespace wim_dax::models
