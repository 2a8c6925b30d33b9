/*
 * Parses minisign public keys and verifies files against minisign signatures. Both arrive as
 * base64 of a whole text file, so they are decoded twice: first into lines, then the lines that
 * carry binary data. verify_minisign checks the shape, the key id, the file's signature and last
 * the signed comment, and returns the comment's text only when all of them pass.
 */
#include "platform/updater/minisign_signature.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace wim_dax::updater {
namespace {

using Bytes = std::vector<unsigned char>;

// Two algorithm letters and eight key-id bytes precede the payload: 2 + 8 + 64 = 74 bytes for a
// signature, 2 + 8 + 32 = 42 for a key.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + crypto_sign_BYTES;
constexpr std::size_t kKeyLineBytes = 2 + 8 + crypto_sign_PUBLICKEYBYTES;

std::optional<Bytes> from_base64(std::string_view text) {
    // Base64 is longer than what it encodes, so this size suffices: 56 characters decode to 42
    // bytes. The null end pointer below makes unparsed trailing characters an error.
    Bytes bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \r\n", &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// Both line endings work: "a\r\nb\n" gives "a" and "b", with no empty line after the last newline.
std::vector<std::string> lines_of(const Bytes& text) {
    std::vector<std::string> lines;
    std::string line;
    for (const unsigned char c : text) {
        if (c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// BLAKE2b-512 of the file, read in pieces.
std::optional<Bytes> file_digest(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> buffer(1 << 16);
    // A short last read sets the stream's failure state, so gcount keeps its bytes from being
    // lost: a 100,000-byte file is hashed as 65,536 and then 34,464.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    Bytes digest(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

std::optional<Bytes> file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool sodium_ready() {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_file) {
    const auto refused =
        std::unexpected(std::string("The update key is not a minisign public key."));
    const auto text = from_base64(base64_file);
    const auto lines = text ? lines_of(*text) : std::vector<std::string>{};
    const auto key = lines.size() >= 2 ? from_base64(lines[1]) : std::nullopt;
    // The size is tested before the letters are indexed, and it also bounds the two copies below.
    if (!key || key->size() != kKeyLineBytes || (*key)[0] != 'E' || (*key)[1] != 'd') {
        return refused;
    }
    MinisignKey parsed;
    std::copy_n(key->begin() + 2, 8, parsed.key_id.begin());
    std::copy_n(key->begin() + 10, crypto_sign_PUBLICKEYBYTES, parsed.public_key.begin());
    return parsed;
}

std::expected<std::string, std::string> verify_minisign(const MinisignKey& key,
                                                        std::string_view base64_signature_file,
                                                        const std::filesystem::path& file) {
    if (!sodium_ready()) {
        return std::unexpected(std::string("The signature check could not start."));
    }
    const auto text = from_base64(base64_signature_file);
    const auto lines = text ? lines_of(*text) : std::vector<std::string>{};
    // Of the four lines, the first is not examined; the others hold the signature, the trusted
    // comment and the global signature.
    const auto signature = lines.size() >= 4 ? from_base64(lines[1]) : std::nullopt;
    const auto global = lines.size() >= 4 ? from_base64(lines[3]) : std::nullopt;
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (!signature || signature->size() != kSignatureLineBytes || !global ||
        global->size() != crypto_sign_BYTES || !lines[2].starts_with(kTrusted) ||
        (*signature)[0] != 'E' || ((*signature)[1] != 'D' && (*signature)[1] != 'd')) {
        return std::unexpected(std::string("The release's signature is not a minisign signature."));
    }
    // The id is only a label that gives a clearer reason for a mismatch; the proof is the
    // signature check below.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), signature->begin() + 2)) {
        return std::unexpected(std::string("The release was signed with another key."));
    }
    // "ED" signs the file's BLAKE2b-512 digest, "Ed" the file's own bytes, so the second form
    // loads the whole file into memory.
    const bool prehashed = (*signature)[1] == 'D';
    const auto message = prehashed ? file_digest(file) : file_bytes(file);
    if (!message) {
        return std::unexpected("The downloaded release " + file.string() + " cannot be read.");
    }
    const unsigned char* own = signature->data() + 10;
    if (crypto_sign_verify_detached(own, message->data(), message->size(), key.public_key.data()) !=
        0) {
        return std::unexpected(std::string("The release's signature does not match its file."));
    }
    // The trusted comment is signed together with the file's signature.
    Bytes signed_comment(own, own + crypto_sign_BYTES);
    const auto comment = std::string_view(lines[2]).substr(kTrusted.size());
    // The signed message is the 64 signature bytes followed by the comment without its prefix, so
    // a 20-byte comment makes 84 bytes. This ties the comment to this signature: one taken from
    // another release fails.
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                    key.public_key.data()) != 0) {
        return std::unexpected(
            std::string("The trusted comment of the release's signature is not signed."));
    }
    return std::string(comment);
}

}  // namespace wim_dax::updater
