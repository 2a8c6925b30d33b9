/*
 * Works out which voices the MLX speech model in force offers and describes each as a VoiceInfo.
 * builtin_model_voices picks a model row through chosen_row, finds the model's folder and takes
 * one of three routes: names written into the code, one voice per file of a voice folder, or the
 * names in the model's configuration, read only when the folder gave nothing. The routes share
 * mlx_voice to fill the record, and the last two derive label and locale from voice id and
 * provider. Voices are not cached, so a voice folder is listed again on each call.
 */
#include "tts/voices/mlx_model_voices.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/storage/model_storage_roots.h"
#include "platform/log/log.h"
#include "platform/text/unicode_case.h"
#include "platform/text/utf8.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_normalization.h"
#include "tts/engines/mlx_speech.h"
#include "tts/speech_resolution.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLogTarget = "wim_dax::tts";

// Uses the error-code overload, so a path that is missing or cannot be examined counts as no
// folder instead of throwing.
bool is_dir(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Folds only A to Z, so the result does not depend on the locale and the bytes of UTF-8 sequences
// stay as they are.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

// Marks the voice installed and available without checking anything itself.
VoiceInfo mlx_voice(std::string id, std::string label, std::optional<std::string> locale) {
    return {.id = std::move(id),
            .label = std::move(label),
            .locale = std::move(locale),
            .engine = TtsEngineKind::MlxNative,
            .installed = true,
            .available = true};
}

// Without an underscore, find gives npos and substr keeps the whole id: "af" and "af_sample" both
// give "af".
std::string_view prefix_before_underscore(std::string_view id) {
    return id.substr(0, id.find('_'));
}

// Tries three sources in order and moves on when one leads to no MLX row: the active preset's
// model, the selected model, then the effective provider. An active id that matches no preset, or
// a preset whose model is not in the MLX table, therefore does not end the search. Null means that
// none of them led to a row.
const MlxTtsModel* chosen_row(const settings::AppSettings& settings) {
    if (const auto& active = settings::field::tts_active_preset_id(settings)) {
        const auto& presets = settings::field::tts_voice_presets(settings);
        const auto preset = std::ranges::find(presets, *active, &settings::TtsVoicePreset::id);
        if (preset != presets.end()) {
            if (const auto* row = find_mlx_tts_model(preset->model_id)) {
                return row;
            }
        }
    }
    if (const auto& model = settings::field::selected_tts_model_id(settings)) {
        if (const auto* row = find_mlx_tts_model(*model)) {
            return row;
        }
    }
    // If several rows share the provider, the first in table order wins.
    const auto provider = effective_tts_provider_id(settings);
    const auto& table = mlx_tts_model_table();
    const auto row = std::ranges::find(table, provider, &MlxTtsModel::provider_id);
    return row == table.end() ? nullptr : &*row;
}

// Voices named by the files of `folder` whose extension is one of `extensions` (compared
// without case), sorted by label then id; none when the folder cannot be listed.
std::vector<VoiceInfo> file_voices(const fs::path& folder,
                                   std::initializer_list<std::string_view> extensions,
                                   std::string_view provider, std::string_view warning) {
    std::vector<VoiceInfo> voices;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        log::warn(kLogTarget, "{} {}", warning, folder.string());
        return voices;
    }
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            log::warn(kLogTarget, "{} {}", warning, folder.string());
            break;
        }
        const auto name = entries->path().filename();
        const auto extension = name.extension().string();
        // extension() keeps the dot, so "af_sample.PT" gives ".PT" and is compared as "pt". The
        // size test has to come first, because substr(1) throws on an empty string.
        if (extension.size() < 2 ||
            std::ranges::find(extensions, lower_ascii(extension.substr(1))) == extensions.end()) {
            continue;
        }
        auto id = name.stem().string();
        // Label and locale are derived before the id is moved into the record below.
        auto label = voice_label_from_id(id);
        auto locale = mlx_voice_locale(provider, id);
        voices.push_back(mlx_voice(std::move(id), std::move(label), std::move(locale)));
    }
    // Directory entries come in no set order, so the sort makes the list repeatable. The id
    // settles equal labels: "af_sample" and "am_sample" are both labelled "Sample".
    std::ranges::stable_sort(voices, [](const VoiceInfo& a, const VoiceInfo& b) {
        return std::tie(a.label, a.id) < std::tie(b.label, b.id);
    });
    return voices;
}

// Gathers the names of both files in a set, so a name found in both appears once and the voices
// come out ordered by id, not by label as in file_voices. A file that is absent, is not JSON or
// has no voice object is passed over without a warning.
std::vector<VoiceInfo> configuration_voices(const fs::path& folder, std::string_view provider) {
    std::set<std::string> names;
    for (const auto* file : {"config.json", "params.json"}) {
        std::ifstream in(folder / file, std::ios::binary);
        if (!in) {
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        // With exceptions turned off by the last argument, malformed text gives a discarded value
        // to test for.
        const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
        if (parsed.is_discarded()) {
            continue;
        }
        const auto pointer = nlohmann::json::json_pointer("/multimodal/audio_tokenizer_args/voice");
        // at() throws on a path that does not exist, so contains() has to be asked first.
        if (!parsed.contains(pointer) || !parsed.at(pointer).is_object()) {
            continue;
        }
        // Only the keys matter here: they are the voice ids.
        for (const auto& [name, value] : parsed.at(pointer).items()) {
            names.insert(name);
        }
    }
    std::vector<VoiceInfo> voices;
    for (const auto& name : names) {
        voices.push_back(
            mlx_voice(name, voice_label_from_id(name), mlx_voice_locale(provider, name)));
    }
    return voices;
}

// Any provider but mlx_orpheus gets the numbered speakers S0 to S9, so callers must ask only for
// providers with a fixed set. The locales are written out here and agree with what
// mlx_voice_locale gives for mlx_orpheus and mlx_breeze_tts; change them together.
std::vector<VoiceInfo> fixed_speakers(std::string_view provider) {
    std::vector<VoiceInfo> voices;
    if (provider == "mlx_orpheus") {
        for (const auto* id : {"tara", "leah", "jess", "leo", "dan", "mia", "zac", "zoe"}) {
            voices.push_back(mlx_voice(id, voice_label_from_id(id), "en-US"));
        }
        return voices;
    }
    for (int speaker = 0; speaker < 10; ++speaker) {
        const auto id = "S" + std::to_string(speaker);
        voices.push_back(
            mlx_voice(id, speaker == 0 ? "Speaker S0 (Default)" : "Speaker " + id, "en/zh-TW"));
    }
    return voices;
}

}  // namespace

// Drops the text up to the first underscore, then capitalizes the remaining pieces and joins them
// with spaces. Empty pieces are skipped, so "af_alpha__beta" gives "Alpha Beta", while "af_" gives
// an empty label.
std::string voice_label_from_id(std::string_view id) {
    if (const auto underscore = id.find('_'); underscore != std::string_view::npos) {
        id.remove_prefix(underscore + 1);
    }
    std::string label;
    while (!id.empty()) {
        const auto end = id.find('_');
        const auto piece = id.substr(0, end);
        id = end == std::string_view::npos ? std::string_view{} : id.substr(end + 1);
        if (piece.empty()) {
            continue;
        }
        // The length in bytes of the first character, so that a letter of several bytes is
        // upper-cased whole.
        const auto first = text::decode_utf8_at(piece, 0).length;
        if (!label.empty()) {
            label.push_back(' ');
        }
        label += text::to_upper(piece.substr(0, first));
        label += piece.substr(first);
    }
    return label;
}

// The prefix must match exactly, case included: "bf_sample" is looked up as "bf" and gives
// "en-GB". An unknown prefix gives no locale rather than a default.
std::optional<std::string> kokoro_voice_locale(std::string_view voice) {
    static const std::map<std::string_view, std::string_view, std::less<>> kLocales = {
        {"af", "en-US"}, {"am", "en-US"}, {"bf", "en-GB"}, {"bm", "en-GB"}, {"ef", "es"},
        {"em", "es"},    {"ff", "fr-FR"}, {"fm", "fr-FR"}, {"hf", "hi"},    {"hm", "hi"},
        {"if", "it"},    {"im", "it"},    {"jf", "ja-JP"}, {"jm", "ja-JP"}, {"pf", "pt-BR"},
        {"pm", "pt-BR"}, {"zf", "zh-CN"}, {"zm", "zh-CN"}};
    const auto found = kLocales.find(prefix_before_underscore(voice));
    return found == kLocales.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::optional<std::string> mlx_voice_locale(std::string_view provider_id, std::string_view voice) {
    static const std::map<std::string_view, std::string_view, std::less<>> kFixed = {
        {"mlx_dia", "en-US"},
        {"mlx_csm", "en-US"},
        {"mlx_oute", "en-US"},
        {"mlx_kugel", "en-US"},
        {"mlx_zonos2", "en-US"},
        {"mlx_orpheus", "en-US"},
        {"mlx_soprano", "en-US"},
        {"mlx_melotts", "en-US"},
        {"mlx_miso_tts", "en-US"},
        {"mlx_lfm_audio", "en-US"},
        {"mlx_vibevoice", "en-US"},
        {"mlx_pocket_tts", "en-US"},
        {"mlx_kitten_tts", "en-US"},
        {"mlx_bark", "mul"},
        {"mlx_qwen3tts", "mul"},
        {"mlx_omnivoice", "mul"},
        {"mlx_fish_audio", "mul"},
        {"mlx_chatterbox", "mul"},
        {"mlx_spark", "en/zh"},
        {"mlx_ming_omni", "en/zh"},
        {"mlx_voxcpm", "zh/en"},
        {"mlx_indextts", "zh/en"},
        {"mlx_moss_tts", "zh/en"},
        {"mlx_higgs_audio", "zh/en"},
        {"mlx_longcat_audiodit", "zh/en"},
        {"mlx_breeze_tts", "en/zh-TW"},
        {"mlx_irodori_tts", "ja-JP"}};
    // For these providers the locale belongs to the model, so the voice is not looked at.
    if (const auto fixed = kFixed.find(provider_id); fixed != kFixed.end()) {
        return std::string(fixed->second);
    }
    if (provider_id == "mlx_kokoro") {
        return kokoro_voice_locale(voice);
    }
    if (provider_id != "mlx_voxtral_tts" || voice.empty()) {
        return std::nullopt;
    }
    static const std::map<std::string_view, std::string_view, std::less<>> kVoxtral = {
        {"fr", "fr-FR"},  {"es", "es"},      {"de", "de"},      {"it", "it"},
        {"pt", "pt-BR"},  {"nl", "nl"},      {"ar", "ar"},      {"hi", "hi"},
        {"casual", "en"}, {"neutral", "en"}, {"cheerful", "en"}};
    // "casual_sample" is looked up as "casual" and gives "en"; "fr_sample" gives "fr-FR".
    const auto found = kVoxtral.find(prefix_before_underscore(voice));
    return found == kVoxtral.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::vector<VoiceInfo> builtin_model_voices(const settings::AppSettings& settings) {
    const auto* row = chosen_row(settings);
    if (row == nullptr) {
        return {};
    }
    const auto provider = row->provider_id;
    // Without an installed folder the repo id serves as a relative path. If nothing exists there,
    // the folder tests and file reads below find nothing and the list stays empty.
    const auto folder =
        installed_mlx_models(settings, *row).value_or(fs::path(std::string(row->repo_id)));
    if (provider == "mlx_orpheus" || provider == "mlx_breeze_tts") {
        return fixed_speakers(provider);
    }
    std::vector<VoiceInfo> voices;
    if (provider == "mlx_kokoro") {
        // The first folder that exists is the only one listed, even when it yields no voice; the
        // configuration is tried next, not the other folder.
        for (const auto& place : {folder / "checkpoints" / "voices", folder / "voices"}) {
            if (is_dir(place)) {
                voices =
                    file_voices(place, {"pt"}, provider, "Failed to enumerate Kokoro voices from");
                break;
            }
        }
    } else {
        // The order of the names decides here too: with both "embeddings" and "voices" present,
        // only "embeddings" is listed.
        for (const auto* name : {"voice_embedding", "embeddings", "voices"}) {
            if (is_dir(folder / name)) {
                voices = file_voices(folder / name, {"pt", "bin", "safetensors"}, provider,
                                     "Failed to enumerate MLX embedded voices from");
                break;
            }
        }
    }
    // Folder voices carry their locales already.
    return voices.empty() ? configuration_voices(folder, provider) : voices;
}

}  // namespace wim_dax::tts
