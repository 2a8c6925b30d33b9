#pragma once

// The built-in offline voice packs as offered, where an installed pack lives, its
// manifest, and the choice of the pack that speaks one request.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/pinned_hub_source.h"
#include "platform/bridge/event_sink.h"
#include "settings/settings_types.h"
#include "tts/engine_voices.h"

namespace wim_dax::tts {

struct SherpaPackDefinition {
    std::string_view id;
    std::string_view label;
    std::string_view locale;
    std::string_view voice_id;
    std::string_view archive_name;
    std::string_view source_name;
    std::string_view upstream_file;  // in the upstream "tts-models" release
    std::string_view model_file;
    std::string_view tokens_file;
    std::optional<std::string_view> data_dir;
    std::optional<std::string_view> lexicon_file;
    std::vector<std::string_view> rule_fsts;
    // A raw Piper voice on the hub, each file with its digest; none for the archive rows.
    const models::PinnedHubSource* hub = nullptr;
    // The archive's SHA-256 where it was checked against the upstream file; empty while not.
    std::string_view archive_sha256;

    std::string source_url() const;
};

// In table order, which is also the fallback order of pack selection.
const std::vector<SherpaPackDefinition>& sherpa_packs();

inline constexpr std::string_view kNoEspeakData =
    "espeak-ng's phoneme data is not installed on this system; install the espeak-ng-data "
    "package to use this voice.";

// The SHA-256 an archive row's download must have: the one pinned in the table, else
// WIM_DAX_TTS_PACK_SHA256_<ID> (the id upper-cased, "-" as "_"); none when neither names one.
// A hub row pins each of its files instead.
std::optional<std::string> tts_pack_archive_digest(const SherpaPackDefinition& pack);

// Why the row is not fetched: an archive with no digest to check it against; none for a row
// whose every file is pinned.
std::optional<std::string> tts_pack_download_refusal(const SherpaPackDefinition& pack);
// As above for a catalogue id; none for ids that are not pack rows.
std::optional<std::string> tts_pack_download_refusal(std::string_view pack_id);

// Why the row cannot be installed and spoken here, before anything is fetched; none when it
// can.
std::optional<std::string> tts_pack_unavailable_reason(const SherpaPackDefinition& pack);
// As above for a catalogue id; none for ids that are not pack rows.
std::optional<std::string> tts_pack_unavailable_reason(std::string_view pack_id);

struct SherpaPackManifest {
    std::string id;
    std::string label;
    std::string locale;
    std::string source_url;
    std::string source_name;
    std::string model_family;
    std::string model_file;
    std::string tokens_file;
    std::optional<std::string> data_dir;
    std::optional<std::string> lexicon_file;
    std::vector<std::string> rule_fsts;
    bool operator==(const SherpaPackManifest&) const = default;
};

inline constexpr std::string_view kSherpaManifestFile = "wim_dax_tts_manifest.json";

SherpaPackManifest sherpa_manifest_from_definition(const SherpaPackDefinition& pack);

// Writes the manifest from the row when the folder has none; an existing file stays.
std::expected<void, std::string> write_tts_pack_manifest(const SherpaPackDefinition& pack,
                                                         const std::filesystem::path& folder);

// The installed pack's folder (through a single top folder), here or on the model drive.
std::optional<std::filesystem::path> installed_tts_pack_dirs(std::string_view pack_id);

// A pack, or the Qwen3 native model, as offered to the user.
struct TtsPackInfo {
    std::string id;
    std::string label;
    std::string locale;
    std::string voice_id;
    std::string archive_name;
    std::string source_url;
    bool installed = false;
    bool operator==(const TtsPackInfo&) const = default;
};

// The packs in table order, each with its installed flag.
std::vector<TtsPackInfo> tts_pack_catalog();
// The catalogue and then the Qwen3 native model; never fails.
std::vector<TtsPackInfo> get_available_tts_packs(const settings::AppSettings& settings);

// One installed and available voice per installed pack, in table order.
std::vector<VoiceInfo> sherpa_pack_voices();

struct PreparedSherpaPack {
    std::filesystem::path runtime_dir;
    std::filesystem::path pack_dir;
    SherpaPackManifest manifest;
};

// Chooses by the voice, else by the locale among installed packs, else the first installed
// pack; then ensures the runtime, which is not fetched while no pack is installed.
std::expected<PreparedSherpaPack, std::string> prepare_sherpa_pack(
    platform::EventSink* events, const std::optional<std::string>& locale,
    const std::optional<VoiceInfo>& voice);

}  // namespace wim_dax::tts
