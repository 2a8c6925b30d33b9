#pragma once

// A ZIP package read entry by entry: names, the sizes the central directory declares, and
// entries read in chunks never beyond what they declare.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

struct zip;

namespace wim_dax::reader {

// The text after the colon when an entry inflates past its declared size.
inline constexpr std::string_view kEntryLargerThanDeclared =
    "the entry holds more data than its header declares.";

class ZipArchive {
public:
    // Takes the open descriptor `fd` (closed on failure too).
    static std::expected<ZipArchive, std::string> open(int fd);

    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    std::uint64_t entry_count() const;
    // None for an entry that cannot be opened.
    std::optional<std::string> name_at(std::uint64_t index) const;
    // The uncompressed size the central directory declares for the entry of that name.
    std::expected<std::uint64_t, std::string> declared_size(const std::string& name) const;
    // The whole entry, which must hold exactly its declared size, as UTF-8 text.
    std::expected<std::string, std::string> read_text(const std::string& name) const;

private:
    explicit ZipArchive(zip* archive) : archive_(archive) {}

    zip* archive_ = nullptr;
};

// Opens the file for reading; the system error on failure.
std::expected<int, std::string> open_for_reading(const std::filesystem::path& path);

}  // namespace wim_dax::reader
