/*
 * Keeps the table of Sherpa-ONNX voice packs and turns a speech request into a runtime, a pack
 * folder and a manifest. The table is built once; the lists join its rows with what is on disk,
 * and the refusal and availability functions tell why a row cannot be downloaded or used.
 * `prepare_sherpa_pack` chooses a row, gets the runtime, finds the pack's folder, writes a
 * manifest if there is none, reads it back and checks the files it names. A readable manifest on
 * disk wins over the table's row.
 */
#include "tts/packs/voice_packs.h"

#include <algorithm>
#include <cctype>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/storage/model_storage_roots.h"
#include "models/archive_extraction.h"
#include "models/hf_collection.h"
#include "models/service_endpoints.h"
#include "platform/json/json_text.h"
#include "platform/kv_store/file_write.h"
#include "platform/posix/bounded_read.h"
#include "platform/text/unicode_case.h"
#include "settings/settings_types.h"
#include "tts/packs/piper_pack.h"
#include "tts/packs/qwen3_native_models.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/sherpa_wheels.h"
#include "tts/packs/tts_archive_download.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSourceName = "k2-fsa sherpa-onnx tts-models";
constexpr std::string_view kHubSourceName = "rhasspy piper-voices";
// Names one fixed state of the repository. The digests in `kLjspeechFiles` belong to it, so a new
// commit calls for checking them as well.
constexpr std::string_view kPiperVoicesCommit = "787e2bde51f316fdd6727dbe37b765f37c766413";

// The short name of the first file is also the `model_file` of the row in `build_table`, so the
// two must change together.
constexpr models::PinnedHubFile kLjspeechFiles[] = {
    {"en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx", "en_US-ljspeech-medium.onnx", 63531379,
     "6f52a751e2349abe7a76735eb09dc1875298c77ea2342ffd2fef79ff81b87f22"},
    {"en/en_US/ljspeech/medium/en_US-ljspeech-medium.onnx.json", "en_US-ljspeech-medium.onnx.json",
     4972, "141d612cc0a95ed7efc1ca936b845c2364967f2e9217c5dbfcf69fc4d6c65860"},
};

// Carries the same id as its row in `build_table`. The row keeps only a pointer to this object,
// which therefore has to live as long as the program.
constexpr models::PinnedHubSource kLjspeech{
    "tts-sherpa-en-us-ljspeech-medium", "rhasspy/piper-voices", kPiperVoicesCommit, kLjspeechFiles};
constexpr std::string_view kUpstreamRelease = "/k2-fsa/sherpa-onnx/releases/download/tts-models/";

// Fills in what the Piper voices have in common: the token file, the phoneme folder, and no
// lexicon or rule files. The row stores views, so the arguments must outlive the table, as string
// literals do. Fields not named here, such as `hub` and `archive_sha256`, keep the defaults of
// their type.
SherpaPackDefinition piper(std::string_view id, std::string_view label, std::string_view locale,
                           std::string_view voice_id, std::string_view archive_name,
                           std::string_view model_file, std::string_view upstream_file) {
    return {.id = id,
            .label = label,
            .locale = locale,
            .voice_id = voice_id,
            .archive_name = archive_name,
            .source_name = kSourceName,
            .upstream_file = upstream_file,
            .model_file = model_file,
            .tokens_file = "tokens.txt",
            .data_dir = "espeak-ng-data",
            .lexicon_file = std::nullopt,
            .rule_fsts = {}};
}

// The order of the rows has an effect, because `choose_pack` takes the first installed match. For
// `en-US` that is Lessac before Amy, and LJSpeech, the last row, only when neither of them is
// installed.
std::vector<SherpaPackDefinition> build_table() {
    std::vector<SherpaPackDefinition> packs{
        piper("tts-sherpa-en-us-lessac-medium", "English (US) - Lessac", "en-US", "lessac-medium",
              "tts-sherpa-en-us-lessac-medium.tar.gz", "en_US-lessac-medium.onnx",
              "vits-piper-en_US-lessac-medium.tar.bz2"),
        piper("tts-sherpa-en-us-amy-medium", "English (US) - Amy", "en-US", "amy-medium",
              "tts-sherpa-en-us-amy-medium.tar.gz", "en_US-amy-medium.onnx",
              "vits-piper-en_US-amy-medium.tar.bz2"),
        piper("tts-sherpa-en-gb-alan-medium", "English (UK) - Alan", "en-GB", "alan-medium",
              "tts-sherpa-en-gb-alan-medium.tar.gz", "en_GB-alan-medium.onnx",
              "vits-piper-en_GB-alan-medium.tar.bz2"),
        piper("tts-sherpa-de-de-thorsten-medium", "German - Thorsten", "de-DE", "thorsten-medium",
              "tts-sherpa-de-de-thorsten-medium.tar.gz", "de_DE-thorsten-medium.onnx",
              "vits-piper-de_DE-thorsten-medium.tar.bz2"),
        piper("tts-sherpa-es-es-davefx-medium", "Spanish (Spain) - DaveFX", "es-ES",
              "davefx-medium", "tts-sherpa-es-es-davefx-medium.tar.gz", "es_ES-davefx-medium.onnx",
              "vits-piper-es_ES-davefx-medium.tar.bz2"),
        piper("tts-sherpa-fr-fr-siwis-medium", "French - Siwis", "fr-FR", "siwis-medium",
              "tts-sherpa-fr-fr-siwis-medium.tar.gz", "fr_FR-siwis-medium.onnx",
              "vits-piper-fr_FR-siwis-medium.tar.bz2"),
        piper("tts-sherpa-it-it-paola-medium", "Italian - Paola", "it-IT", "paola-medium",
              "tts-sherpa-it-it-paola-medium.tar.gz", "it_IT-paola-medium.onnx",
              "vits-piper-it_IT-paola-medium.tar.bz2"),
        piper("tts-sherpa-pt-br-faber-medium", "Portuguese (Brazil) - Faber", "pt-BR",
              "faber-medium", "tts-sherpa-pt-br-faber-medium.tar.gz", "pt_BR-faber-medium.onnx",
              "vits-piper-pt_BR-faber-medium.tar.bz2"),
    };
    // Written out in full because `piper` would set a phoneme folder and no lexicon, while this
    // model comes with a lexicon and rule files instead.
    packs.push_back({.id = "tts-sherpa-zh-cn-melo",
                     .label = "Chinese + English - Melo",
                     .locale = "zh-CN",
                     .voice_id = "melo-zh-en",
                     .archive_name = "tts-sherpa-zh-cn-melo.tar.gz",
                     .source_name = kSourceName,
                     .upstream_file = "vits-melo-tts-zh_en.tar.bz2",
                     .model_file = "model.onnx",
                     .tokens_file = "tokens.txt",
                     .data_dir = std::nullopt,
                     .lexicon_file = "lexicon.txt",
                     .rule_fsts = {"date.fst", "number.fst", "phone.fst", "new_heteronym.fst"}});
    // Begins as an ordinary Piper row and then gets its own source. Setting `hub` has three
    // effects: `source_url` gives the hub's page, the download needs no archive digest, and the
    // voice counts as unavailable without the system's phoneme data.
    auto ljspeech = piper("tts-sherpa-en-us-ljspeech-medium", "English (US) - LJSpeech", "en-US",
                          "ljspeech-medium", "tts-sherpa-en-us-ljspeech-medium.tar.gz",
                          "en_US-ljspeech-medium.onnx", "vits-piper-en_US-ljspeech-medium.tar.bz2");
    ljspeech.source_name = kHubSourceName;
    ljspeech.hub = &kLjspeech;
    packs.push_back(std::move(ljspeech));
    return packs;
}

// Copies a view into a string of its own; none stays none.
std::optional<std::string> owned(const std::optional<std::string_view>& text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// `ordered_json` keeps the keys in the order they are set here. A missing folder or lexicon is
// written as null and not left out, and `optional_text` reads both forms as none.
nlohmann::ordered_json manifest_json(const SherpaPackManifest& m) {
    nlohmann::ordered_json json;
    json["id"] = m.id;
    json["label"] = m.label;
    json["locale"] = m.locale;
    json["source_url"] = m.source_url;
    json["source_name"] = m.source_name;
    json["model_family"] = m.model_family;
    json["model_file"] = m.model_file;
    json["tokens_file"] = m.tokens_file;
    json["data_dir"] = m.data_dir ? nlohmann::ordered_json(*m.data_dir) : nullptr;
    json["lexicon_file"] = m.lexicon_file ? nlohmann::ordered_json(*m.lexicon_file) : nullptr;
    json["rule_fsts"] = m.rule_fsts;
    return json;
}

// A value of another type, such as a number, throws. `read_manifest` catches that and treats the
// whole file as no manifest.
std::optional<std::string> optional_text(const nlohmann::json& json, const char* key) {
    if (!json.contains(key) || json.at(key).is_null()) {
        return std::nullopt;
    }
    return json.at(key).get<std::string>();
}

// None when the file cannot be read or does not hold a manifest.
// A manifest that is not a small regular file is not read: a FIFO would never end the read.
std::optional<SherpaPackManifest> read_manifest(const fs::path& file) {
    // The limit is 1,048,576 bytes.
    constexpr std::uint64_t kManifestBytes = 1 << 20;
    const auto text = posix::read_regular_file(file, kManifestBytes);
    if (!text) {
        return std::nullopt;
    }
    const auto json = json::parse_json_text(*text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    // `at` throws on a missing key and `get` on a wrong type. Both exceptions share one base
    // class, so a single handler turns either defect into none.
    try {
        // The renderer speaks VITS models only.
        if (json->at("model_family").get<std::string>() != "vits") {
            return std::nullopt;
        }
        // Only `data_dir` and `lexicon_file` may be missing or null. The other keys are required,
        // including `rule_fsts`, which may be an empty array.
        return SherpaPackManifest{
            .id = json->at("id").get<std::string>(),
            .label = json->at("label").get<std::string>(),
            .locale = json->at("locale").get<std::string>(),
            .source_url = json->at("source_url").get<std::string>(),
            .source_name = json->at("source_name").get<std::string>(),
            .model_family = json->at("model_family").get<std::string>(),
            .model_file = json->at("model_file").get<std::string>(),
            .tokens_file = json->at("tokens_file").get<std::string>(),
            .data_dir = optional_text(*json, "data_dir"),
            .lexicon_file = optional_text(*json, "lexicon_file"),
            .rule_fsts = json->at("rule_fsts").get<std::vector<std::string>>()};
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

// Case is the only tolerance: `en-us` equals `en-US`, but `en` alone does not.
bool same_locale(std::string_view a, std::string_view b) {
    return text::to_lower_ascii(a) == text::to_lower_ascii(b);
}

// The row a voice names, else (no voice) the first installed row of the locale, else the
// first installed row; none when no pack is installed.
const SherpaPackDefinition* choose_pack(const std::optional<std::string>& locale,
                                        const std::optional<VoiceInfo>& voice) {
    const auto& packs = sherpa_packs();
    // A row is matched by its voice id or its pack id and returned without a look at the disk.
    // `prepare_sherpa_pack` finds out later whether that pack is really there.
    if (voice) {
        for (const auto& pack : packs) {
            if (voice->id == pack.voice_id || voice->id == pack.id) {
                return &pack;
            }
        }
    } else if (locale) {
        // Not reached when a voice was given, even one that matches no row: such a request goes
        // straight to the first installed pack, whatever its locale.
        for (const auto& pack : packs) {
            if (same_locale(pack.locale, *locale) && installed_tts_pack_dirs(pack.id)) {
                return &pack;
            }
        }
    }
    for (const auto& pack : packs) {
        if (installed_tts_pack_dirs(pack.id)) {
            return &pack;
        }
    }
    return nullptr;
}

// A file of the pack that is there but no regular file (a FIFO, a device, a socket, a folder)
// is refused before the runtime gets it: it would wait for ever on a FIFO and read a device
// without end. A missing file is the runtime's to report.
std::expected<void, std::string> check_pack_files(const fs::path& folder,
                                                  const SherpaPackManifest& manifest) {
    // The names are views into `manifest`, so it must stay unchanged while the list is in use.
    // `data_dir` is left out because it names a folder, which the test below would refuse.
    std::vector<std::string_view> files{manifest.model_file, manifest.tokens_file};
    if (manifest.lexicon_file) {
        files.push_back(*manifest.lexicon_file);
    }
    files.insert(files.end(), manifest.rule_fsts.begin(), manifest.rule_fsts.end());
    for (const auto name : files) {
        std::error_code error;
        // `status` follows links, so a link to a regular file passes and a link to a device does
        // not. A missing file fails `exists` and is passed over.
        const auto status = fs::status(folder / name, error);
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            return std::unexpected(
                fmt::format("The voice pack '{}' cannot be used: its file '{}' is not a regular "
                            "file. Remove the pack and download it again.",
                            manifest.id, (folder / name).string()));
        }
    }
    return {};
}

}  // namespace

// Built from `upstream_file`, not from `archive_name`. The two differ: the Amy row has
// `vits-piper-en_US-amy-medium.tar.bz2` for the first and `tts-sherpa-en-us-amy-medium.tar.gz` for
// the second.
std::string SherpaPackDefinition::source_url() const {
    if (hub != nullptr) {
        return models::pinned_hub_page_url(*hub);
    }
    return models::github_web_url() + std::string(kUpstreamRelease) + std::string(upstream_file);
}

const std::vector<SherpaPackDefinition>& sherpa_packs() {
    // Built on the first call, which the language makes safe for several threads at once. The
    // vector does not change afterwards, so a pointer to a row, as `choose_pack` returns, stays
    // valid until the program ends.
    static const std::vector<SherpaPackDefinition> packs = build_table();
    return packs;
}

// The variable's name comes from the pack's id: `tts-sherpa-en-us-amy-medium` is looked up as
// `WIM_DAX_TTS_PACK_SHA256_TTS_SHERPA_EN_US_AMY_MEDIUM`. Its value goes before the digest in the
// row.
std::optional<std::string> tts_pack_archive_digest(const SherpaPackDefinition& pack) {
    std::string name = "WIM_DAX_TTS_PACK_SHA256_";
    for (const char c : pack.id) {
        // The cast to `unsigned char` is needed because `toupper` is undefined for negative
        // values, which a plain `char` can have.
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digest_setting(name.c_str(), pack.archive_sha256);
}

// A hub row passes without an archive digest because it is not fetched as an archive; its digests
// are listed file by file in `kLjspeechFiles`.
std::optional<std::string> tts_pack_download_refusal(const SherpaPackDefinition& pack) {
    if (pack.hub != nullptr || tts_pack_archive_digest(pack)) {
        return std::nullopt;
    }
    return fmt::format(
        "{} is not downloaded: its archive has no pinned SHA-256, so Wim Dax cannot check that "
        "the bytes it receives are the voice's.",
        pack.label);
}

std::optional<std::string> tts_pack_download_refusal(std::string_view pack_id) {
    const auto& packs = sherpa_packs();
    const auto pack = std::ranges::find(packs, pack_id, &SherpaPackDefinition::id);
    // An id that is not in the table gives none as well, so none says that nothing speaks against
    // the download, not that the pack exists.
    return pack == packs.end() ? std::nullopt : tts_pack_download_refusal(*pack);
}

// The runtime's reason comes first because it holds for all packs alike; the phoneme data concerns
// only hub voices that need a `data_dir`.
std::optional<std::string> tts_pack_unavailable_reason(const SherpaPackDefinition& pack) {
    if (auto runtime = sherpa_runtime_unavailable_reason()) {
        return runtime;
    }
    // An archive brings its own phoneme data; a raw voice is given the system's.
    if (pack.hub != nullptr && pack.data_dir && !system_espeak_ng_data()) {
        return std::string(kNoEspeakData);
    }
    return std::nullopt;
}

std::optional<std::string> tts_pack_unavailable_reason(std::string_view pack_id) {
    const auto& packs = sherpa_packs();
    const auto pack = std::ranges::find(packs, pack_id, &SherpaPackDefinition::id);
    // As with the refusal, an unknown id gives none and has to be noticed elsewhere.
    return pack == packs.end() ? std::nullopt : tts_pack_unavailable_reason(*pack);
}

// Copies the row's views into strings, so the manifest does not depend on the table. The family is
// fixed to `vits`, the one value `read_manifest` accepts, so a change to either needs the other.
SherpaPackManifest sherpa_manifest_from_definition(const SherpaPackDefinition& pack) {
    std::vector<std::string> fsts(pack.rule_fsts.begin(), pack.rule_fsts.end());
    return {.id = std::string(pack.id),
            .label = std::string(pack.label),
            .locale = std::string(pack.locale),
            .source_url = pack.source_url(),
            .source_name = std::string(pack.source_name),
            .model_family = "vits",
            .model_file = std::string(pack.model_file),
            .tokens_file = std::string(pack.tokens_file),
            .data_dir = owned(pack.data_dir),
            .lexicon_file = owned(pack.lexicon_file),
            .rule_fsts = std::move(fsts)};
}

std::expected<void, std::string> write_tts_pack_manifest(const SherpaPackDefinition& pack,
                                                         const fs::path& folder) {
    const auto file = folder / kSherpaManifestFile;
    std::error_code error;
    // Whatever already bears the name is kept, even a link that leads nowhere. A manifest that
    // came with the pack, or was edited later, is thus not overwritten.
    if (fs::exists(fs::symlink_status(file, error))) {
        return {};
    }
    const auto text = json::dump_json_text(manifest_json(sherpa_manifest_from_definition(pack)), 2);
    // Whole or not at all: a half-written manifest would be kept for ever.
    if (auto written = kv_store::write_file_atomically(file, text); !written) {
        return std::unexpected("Failed to write TTS pack manifest: " + written.error());
    }
    return {};
}

// Installed means here that an extracted root is found in one of the places for the pack's folder;
// the first such place wins. The model files themselves are not looked at.
std::optional<fs::path> installed_tts_pack_dirs(std::string_view pack_id) {
    const auto folder = tts_packs_dir(pack_id);
    if (!folder) {
        return std::nullopt;
    }
    for (const auto& candidate : core::resolve_model_store_path(*folder)) {
        if (auto root = models::find_extracted_root_dir(candidate)) {
            return root;
        }
    }
    return std::nullopt;
}

// The disk is asked anew on each call, so `installed` follows a download or a removal without any
// cache to refresh.
std::vector<TtsPackInfo> tts_pack_catalog() {
    std::vector<TtsPackInfo> packs;
    for (const auto& pack : sherpa_packs()) {
        packs.push_back({.id = std::string(pack.id),
                         .label = std::string(pack.label),
                         .locale = std::string(pack.locale),
                         .voice_id = std::string(pack.voice_id),
                         .archive_name = std::string(pack.archive_name),
                         .source_url = pack.source_url(),
                         .installed = installed_tts_pack_dirs(pack.id).has_value()});
    }
    return packs;
}

std::vector<TtsPackInfo> get_available_tts_packs(const settings::AppSettings& settings) {
    auto packs = tts_pack_catalog();
    // The Qwen3 models come after the Sherpa packs. They have no voice id of their own, so the
    // model id fills both fields, and the archive name is the id followed by `.tar.gz`.
    for (const auto& model : qwen3_native_models()) {
        packs.push_back({.id = std::string(model.id),
                         .label = std::string(model.label),
                         .locale = std::string(model.language),
                         .voice_id = std::string(model.id),
                         .archive_name = std::string(model.id) + ".tar.gz",
                         .source_url = std::string(models::kHuggingFaceWebUrl) + "/" +
                                       std::string(model.repository),
                         .installed = installed_qwen3_models(settings, model).has_value()});
    }
    return packs;
}

std::vector<VoiceInfo> sherpa_pack_voices() {
    std::vector<VoiceInfo> voices;
    for (const auto& pack : sherpa_packs()) {
        if (installed_tts_pack_dirs(pack.id)) {
            // The voice is listed under the pack's id, not its `voice_id`. `choose_pack` accepts
            // either, so a voice taken from this list finds its row again.
            voices.push_back({.id = std::string(pack.id),
                              .label = std::string(pack.label),
                              .locale = std::string(pack.locale),
                              .engine = TtsEngineKind::SherpaOnnx,
                              .installed = true,
                              .available = true});
        }
    }
    return voices;
}

std::expected<PreparedSherpaPack, std::string> prepare_sherpa_pack(
    platform::EventSink* events, const std::optional<std::string>& locale,
    const std::optional<VoiceInfo>& voice) {
    // No runtime is fetched for a request that has no pack to speak with.
    const auto* pack = choose_pack(locale, voice);
    if (pack == nullptr) {
        return std::unexpected(
            std::string("No Sherpa-ONNX TTS pack is installed yet. Download a "
                        "pack in Speech Output settings first."));
    }
    // Can take long, as the runtime may have to be installed first; `events` is handed on for
    // that.
    auto runtime = ensure_sherpa_runtime(events);
    if (!runtime) {
        return std::unexpected(std::move(runtime.error()));
    }
    // This is the first disk check for a pack that was named by its voice. For the others it is a
    // second one, as the folder may have gone while the runtime was being installed.
    const auto folder = installed_tts_pack_dirs(pack->id);
    if (!folder) {
        return std::unexpected(fmt::format("Installed pack '{}' is missing on disk", pack->id));
    }
    // Has to come before the reading, so that a pack unpacked without a manifest gets one from its
    // row.
    if (auto written = write_tts_pack_manifest(*pack, *folder); !written) {
        return std::unexpected(std::move(written.error()));
    }
    // A manifest that is damaged or of another model family is replaced by the row for this
    // request only; the file on disk stays as it is.
    auto manifest = read_manifest(*folder / kSherpaManifestFile)
                        .value_or(sherpa_manifest_from_definition(*pack));
    // Checks the manifest that was finally chosen, since one from disk may name other files than
    // the row does.
    if (auto checked = check_pack_files(*folder, manifest); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // The program sits in the runtime's `bin`.
    return PreparedSherpaPack{runtime->parent_path().parent_path(), *folder, std::move(manifest)};
}

}  // namespace wim_dax::tts
