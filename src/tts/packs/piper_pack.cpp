/*
 * Turns a raw Piper voice into a finished pack folder by deriving what it lacks from the voice's
 * own JSON configuration. The configuration is parsed once, and both the token table and the model
 * metadata are computed from it before anything on disk changes. Writing then goes in a fixed
 * order: token table, metadata, phoneme data, manifest. The first failure ends the run with its
 * message, so the manifest is written only after the other steps have succeeded.
 */
#include "tts/packs/piper_pack.h"

#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "platform/file_access/tree_copy.h"
#include "platform/json/json_text.h"
#include "platform/kv_store/file_write.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Debian's place first, then the other distributions' and a local build's.
constexpr const char* kEspeakDataDirs[] = {
    "/usr/lib/x86_64-linux-gnu/espeak-ng-data",
    "/usr/share/espeak-ng-data",
    "/usr/lib/espeak-ng-data",
    "/usr/lib64/espeak-ng-data",
    "/usr/local/share/espeak-ng-data",
};

std::expected<nlohmann::json, std::string> read_config(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto json = json::parse_json_text(text.str());
    // A file that cannot be opened leaves `in` failed. Valid JSON that is an array or a bare value
    // is refused too, since the callers look up keys.
    if (!in || !json || !json->is_object()) {
        return std::unexpected(
            fmt::format("The voice configuration {} cannot be read.", file.filename().string()));
    }
    return std::move(*json);
}

std::string config_fault(std::string_view what) {
    return fmt::format("The voice configuration has no {}.", what);
}

}  // namespace

std::optional<fs::path> system_espeak_ng_data() {
    for (const auto* folder : kEspeakDataDirs) {
        std::error_code error;
        // A folder counts when it holds `phontab`, so an empty leftover is passed over and the
        // next place tried; a lookup error counts as absent.
        if (fs::is_regular_file(fs::path(folder) / "phontab", error)) {
            return fs::path(folder);
        }
    }
    return std::nullopt;
}

std::expected<std::string, std::string> piper_tokens_text(const nlohmann::json& config) {
    const auto map = config.find("phoneme_id_map");
    if (map == config.end() || !map->is_object() || map->empty()) {
        return std::unexpected(config_fault("phoneme_id_map"));
    }
    std::string text;
    for (const auto& [symbol, ids] : map->items()) {
        // Only the first id is used: `"a": [14, 3]` gives the line `a 14`. A negative or
        // fractional id is refused, and one bad symbol fails the whole table.
        if (!ids.is_array() || ids.empty() || !ids.front().is_number_unsigned()) {
            return std::unexpected(config_fault(fmt::format("id for the symbol \"{}\"", symbol)));
        }
        text += fmt::format("{} {}\n", symbol, ids.front().get<unsigned>());
    }
    return text;
}

// A missing key and a value of the wrong type both throw inside the library; the single catch
// turns either into one error naming the four values read.
std::expected<OnnxMetadata, std::string> piper_model_metadata(const nlohmann::json& config) {
    try {
        return OnnxMetadata{
            {"model_type", "vits"},
            {"comment", "piper"},
            {"language", config.at("language").at("name_english").get<std::string>()},
            {"voice", config.at("espeak").at("voice").get<std::string>()},
            {"has_espeak", "1"},
            {"n_speakers", std::to_string(config.at("num_speakers").get<unsigned>())},
            {"sample_rate", std::to_string(config.at("audio").at("sample_rate").get<unsigned>())},
            {"add_blank", "0"},
        };
    } catch (const nlohmann::json::exception&) {
        return std::unexpected(
            config_fault("language, espeak voice, speaker count or sample rate"));
    }
}

std::expected<void, std::string> assemble_piper_pack(const SherpaPackDefinition& pack,
                                                     const fs::path& folder) {
    const auto model = folder / pack.model_file;
    // Appended to the whole name: `voice.onnx` becomes `voice.onnx.json`, keeping the model's
    // extension.
    const auto config = read_config(fs::path(model) += ".json");
    if (!config) {
        return std::unexpected(config.error());
    }
    const auto tokens = piper_tokens_text(*config);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    const auto metadata = piper_model_metadata(*config);
    if (!metadata) {
        return std::unexpected(metadata.error());
    }
    if (auto written = kv_store::write_file_atomically(folder / pack.tokens_file, *tokens);
        !written) {
        return std::unexpected("Failed to write the voice's token table: " + written.error());
    }
    // Keys the model already has stay as they are, so a second run on the same folder adds no
    // duplicates.
    if (auto added = add_onnx_metadata(model, *metadata); !added) {
        return added;
    }
    const auto espeak = system_espeak_ng_data();
    if (!espeak || !pack.data_dir) {
        return std::unexpected(std::string(kNoEspeakData));
    }
    if (auto copied = file_access::copy_tree(*espeak, folder / *pack.data_dir); !copied) {
        return std::unexpected("Failed to copy espeak-ng's phoneme data: " + copied.error());
    }
    return write_tts_pack_manifest(pack, folder);
}

}  // namespace wim_dax::tts
