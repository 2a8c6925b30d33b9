/*
 * Reads and extends the metadata of an ONNX model by walking the protocol buffer fields at the top
 * level of the file, without loading the network itself. Reading skips over each field that is not
 * metadata and parses the small key and value messages. Adding reads first, then appends the
 * missing entries at the end of the file, which works because a repeated field may have its
 * elements anywhere in the message. The existing bytes are not rewritten.
 */
#include "tts/packs/onnx_metadata.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include <fmt/core.h>

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMetadataField = 14;  // ModelProto.metadata_props
constexpr std::uint32_t kKeyField = 1;        // StringStringEntryProto.key
constexpr std::uint32_t kValueField = 2;      // StringStringEntryProto.value
// 1,048,576 bytes, checked before the buffer is allocated, so a damaged length cannot ask for a
// huge one.
constexpr std::uint64_t kLargestEntry = 1 << 20;

enum Wire : std::uint32_t { Varint = 0, Fixed64 = 1, Bytes = 2, Fixed32 = 5 };

// Reads protocol buffer fields one after another from a stream.
class FieldReader {
public:
    FieldReader(std::istream& in, std::uint64_t size) : in_(in), size_(size) {}

    // Seven bits per byte, lowest group first; the top bit says that another byte follows. The
    // bytes AC 02 give 0x2C + (2 << 7) = 300.
    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const int byte = in_.get();
            if (byte == std::char_traits<char>::eof()) {
                return std::nullopt;
            }
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        // Ten bytes without an end mark: no 64-bit value is that long.
        return std::nullopt;
    }
    bool at_end() { return in_.peek() == std::char_traits<char>::eof(); }
    // A seek past the end succeeds on a file, so the length is checked against the size.
    bool skip(std::uint64_t count) {
        const auto at = static_cast<std::uint64_t>(in_.tellg());
        // `min` keeps the subtraction from wrapping below zero. With a size of 100 and the
        // position at 90, a skip of 10 passes and one of 11 fails.
        if (!in_ || count > size_ - std::min(at, size_)) {
            return false;
        }
        in_.seekg(static_cast<std::streamoff>(count), std::ios::cur);
        return static_cast<bool>(in_);
    }
    // Only small fields are read whole.
    std::optional<std::string> bytes(std::uint64_t count) {
        if (count > kLargestEntry) {
            return std::nullopt;
        }
        std::string data(count, '\0');
        if (!in_.read(data.data(), static_cast<std::streamsize>(count))) {
            return std::nullopt;
        }
        return data;
    }

private:
    std::istream& in_;
    std::uint64_t size_;
};

// The key and value of one serialised StringStringEntryProto.
std::optional<std::pair<std::string, std::string>> parse_entry(const std::string& entry) {
    std::istringstream in(entry);
    FieldReader reader(in, entry.size());
    std::optional<std::string> key;
    std::string value;
    while (!reader.at_end()) {
        const auto tag = reader.varint();
        // The low three bits of a tag are the wire type, the rest the field number. Anything but a
        // length-delimited field leaves `length` empty and makes the whole entry invalid.
        const auto length = tag && (*tag & 7) == Bytes ? reader.varint() : std::nullopt;
        auto data = length ? reader.bytes(*length) : std::nullopt;
        if (!data) {
            return std::nullopt;
        }
        if ((*tag >> 3) == kKeyField) {
            key = std::move(data);
        } else if ((*tag >> 3) == kValueField) {
            value = std::move(*data);
        }
    }
    // A missing value stays an empty string, but an entry without a key cannot be stored.
    if (!key) {
        return std::nullopt;
    }
    return std::pair{std::move(*key), std::move(value)};
}

// Length-delimited fields are handled by the caller; groups and unknown wire types have no length
// to skip by, so they fail.
bool skip_field(FieldReader& reader, std::uint64_t wire) {
    switch (wire) {
        case Varint:
            return reader.varint().has_value();
        case Fixed64:
            return reader.skip(8);
        case Fixed32:
            return reader.skip(4);
        default:
            return false;
    }
}

// The reverse of `varint`: 300 is written as AC 02, and a value below 128 takes one byte.
void put_varint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Tag, length, then data: for the metadata field the tag is (14 << 3) | 2 = 114, a single byte.
void put_bytes(std::string& out, std::uint32_t field, std::string_view data) {
    put_varint(out, (static_cast<std::uint64_t>(field) << 3) | Bytes);
    put_varint(out, data.size());
    out.append(data);
}

std::string unreadable(const fs::path& model) {
    return fmt::format("The voice model {} is not a readable ONNX file.",
                       model.filename().string());
}

}  // namespace

std::expected<std::map<std::string, std::string>, std::string> read_onnx_metadata(
    const fs::path& model) {
    std::error_code error;
    const auto size = fs::file_size(model, error);
    std::ifstream in(model, std::ios::binary);
    if (error || !in) {
        return std::unexpected(unreadable(model));
    }
    FieldReader reader(in, size);
    std::map<std::string, std::string> metadata;
    while (!reader.at_end()) {
        const auto tag = reader.varint();
        if (!tag) {
            return std::unexpected(unreadable(model));
        }
        const auto wire = *tag & 7;
        if (wire != Bytes) {
            if (!skip_field(reader, wire)) {
                return std::unexpected(unreadable(model));
            }
            continue;
        }
        const auto length = reader.varint();
        if (!length) {
            return std::unexpected(unreadable(model));
        }
        // Tensors and the graph pass here by a seek, so large models cost little memory.
        if ((*tag >> 3) != kMetadataField) {
            if (!reader.skip(*length)) {
                return std::unexpected(unreadable(model));
            }
            continue;
        }
        const auto entry = reader.bytes(*length);
        auto parsed = entry ? parse_entry(*entry) : std::nullopt;
        if (!parsed) {
            return std::unexpected(unreadable(model));
        }
        // When a key occurs twice, the later entry wins.
        metadata.insert_or_assign(std::move(parsed->first), std::move(parsed->second));
    }
    return metadata;
}

// The full read beforehand also proves that the file ends on a field boundary, without which
// appended fields would be misread.
std::expected<void, std::string> add_onnx_metadata(const fs::path& model,
                                                   const OnnxMetadata& entries) {
    const auto present = read_onnx_metadata(model);
    if (!present) {
        return std::unexpected(present.error());
    }
    std::string appended;
    for (const auto& [key, value] : entries) {
        // A key already in the file keeps its value, even if the new one differs.
        if (present->contains(key)) {
            continue;
        }
        std::string entry;
        put_bytes(entry, kKeyField, key);
        put_bytes(entry, kValueField, value);
        put_bytes(appended, kMetadataField, entry);
    }
    // With nothing to add the file is not opened for writing, so a second run leaves it untouched.
    if (appended.empty()) {
        return {};
    }
    std::ofstream out(model, std::ios::binary | std::ios::app);
    out.write(appended.data(), static_cast<std::streamsize>(appended.size()));
    // Flushed before the test, so a write error that shows only when the buffer is emptied is
    // reported too.
    out.flush();
    if (!out) {
        return std::unexpected(fmt::format("Failed to add the metadata to the voice model {}.",
                                           model.filename().string()));
    }
    return {};
}

}  // namespace wim_dax::tts
