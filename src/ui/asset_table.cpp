#include "ui/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace wim_dax::ui {
namespace {

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// The whole of `compressed` decoded; none when it is not one complete Brotli stream.
std::optional<std::string> brotli_decompress(std::string_view compressed) {
    const Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    std::size_t available_in = compressed.size();
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer;
    for (;;) {
        auto next_out = buffer.data();
        std::size_t available_out = buffer.size();
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            return std::nullopt;
        }
    }
}

}  // namespace

const EmbeddedAsset* embedded_entry(const EmbeddedAssetTable& table, std::string_view path) {
    const auto it = std::ranges::lower_bound(table.assets, path, {}, &EmbeddedAsset::path);
    return it == table.assets.end() || it->path != path ? nullptr : &*it;
}

std::optional<std::string> decompressed(const EmbeddedAsset& entry) {
    return brotli_decompress(entry.compressed);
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
