#pragma once

// minisign signatures over Ed25519 (libsodium): the public-key file and the signature file,
// each handed over as the base64 text of the whole file, as update manifests carry them.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace wim_dax::updater {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The key of a public-key file ("untrusted comment: ...", then the key line).
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_file);

// Whether `file` carries a signature of `key`: the file's own (over its BLAKE2b-512 digest, or
// over the bytes for the older kind) and the one over the trusted comment, which it answers.
std::expected<std::string, std::string> verify_minisign(const MinisignKey& key,
                                                        std::string_view base64_signature_file,
                                                        const std::filesystem::path& file);

}  // namespace wim_dax::updater
