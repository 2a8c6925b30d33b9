/*
 * Finds a path in a table of Brotli-compressed entries and decodes the match into a new string.
 * The lookup is a binary search, so it depends on the table's bytewise order, and decoding depends
 * on each entry's recorded size being exact. A path that is absent and an entry that fails to
 * decode both give an empty optional. Page hashes are found by a linear search, which needs no
 * order.
 */
#include "ui/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace wim_dax::ui {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The whole of `compressed` decoded into `size` bytes; none when it is not one complete Brotli
// stream of that size.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::size_t size) {
    const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::string out(size, '\0');
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t available_in = compressed.size();
    auto next_out = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t available_out = out.size();
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    // Success alone only says that the stream ended, so both counters must also reach zero. With
    // size 10, a stream of 8 bytes succeeds but leaves available_out at 2; one of 12 bytes stops
    // wanting more output.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

const EmbeddedAsset* embedded_entry(const EmbeddedAssetTable& table, std::string_view path) {
    const auto it = std::ranges::lower_bound(table.assets, path, {}, &EmbeddedAsset::path);
    // The search yields the first path not less than the wanted one: "/b" among "/a" and "/c"
    // lands on "/c", which the comparison turns into null.
    return it == table.assets.end() || it->path != path ? nullptr : &*it;
}

std::optional<std::string> decompressed(const EmbeddedAsset& entry) {
    return brotli_decompress(entry.compressed, entry.size);
}

std::optional<std::string> find_embedded_asset(const EmbeddedAssetTable& table,
                                               std::string_view path) {
    const auto* entry = embedded_entry(table, path);
    return entry ? decompressed(*entry) : std::nullopt;
}

std::optional<std::string> find_embedded_asset(std::string_view path) {
    return find_embedded_asset(embedded_asset_table(), path);
}

std::span<const std::string_view> embedded_page_hashes(const EmbeddedAssetTable& table,
                                                       std::string_view page) {
    const auto it = std::ranges::find(table.page_hashes, page, &PageHashes::page);
    return it == table.page_hashes.end() ? std::span<const std::string_view>{} : it->hashes;
}

}  // namespace wim_dax::ui
