/*
 * Holds two constant tables of speech models, built on first use, and answers lookups by scanning
 * them from the front. The finders hand out pointers into the tables, while the repository search
 * returns an id as a string of its own. That search goes through the runtime table before the MLX
 * table, so row order and table order both decide which entry wins. Other code relies on the rows
 * as well: resolve_tts_engine picks the MLX engine by provider id, and mlx_tts_model_dir derives a
 * folder from a row.
 */
#include "tts/speech_model_tables.h"

#include <algorithm>

#include "settings/unicode_text.h"

namespace wim_dax::tts {
namespace {

// Compares the whole name including the owner, so "kokoro" does not match "Tavrolin/kokoro", while
// "tavrolin/KOKORO" does. Nothing is trimmed, so a stray space makes two names differ.
bool same_repo(std::string_view a, std::string_view b) {
    return settings::to_lower_ascii(a) == settings::to_lower_ascii(b);
}

}  // namespace

// Two rows name the repository "ResembleAI/chatterbox", one for "chatterbox" and one for
// "chatterbox-multilingual". A search by repository stops at the earlier of them, so swapping
// these rows would change its answer.
const std::vector<SidecarTtsModel>& sidecar_tts_model_table() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. It is const and never grows, so references and pointers to its rows stay valid
    // until the program shuts down.
    static const std::vector<SidecarTtsModel> table = {
        {"openvoice", "OpenVoice", "Tavrolin/OpenVoice", "OpenVoice", "openvoice", true,
         "OpenVoice"},
        {"chatterbox", "Chatterbox", "ResembleAI/chatterbox", "chatterbox", "chatterbox", false,
         "chatterbox"},
        {"chatterbox-turbo", "Chatterbox Turbo", "ResembleAI/chatterbox-turbo", "chatterbox-turbo",
         "chatterbox", true, "chatterbox-turbo"},
        {"chatterbox-multilingual", "Chatterbox Multilingual", "ResembleAI/chatterbox",
         "chatterbox-multilingual", "chatterbox", true, "chatterbox"},
        {"kokoro-82m-v1.0", "Kokoro 82M", "Tavrolin/kokoro", "Kokoro", "kokoro", false, "kokoro"},
        {"xtts-v2", "XTTS v2", "coqui/XTTS-v2", "Coqui/XTTS", "xtts", true, "coqui-tts"},
        {"supertonic-3", "Supertonic 3", "Supertone/supertonic-3", "supertonic-3", "supertonic",
         false, "supertonic-3"},
    };
    return table;
}

// Rows of one provider need not be adjacent: "mlx_qwen3tts" stands in three rows, the last of them
// far below the first two. Model ids are unique within this table but not across both, since
// "chatterbox" is an id here and in the runtime table, so code holding just an id must know which
// table it came from.
const std::vector<MlxTtsModel>& mlx_tts_model_table() {
    // In the braced folder lists the first name matters most, because mlx_tts_model_dir takes that
    // one and ignores the rest. It can differ from the last part of the repository:
    // "qwen3-tts-1.7b" lists "Qwen3-TTS-1.7B-VoiceDesign-bf16", without the "12Hz" of its
    // repository. Changing a first name therefore changes the folder where that model is looked
    // for. Members that a row leaves out keep the defaults given in the struct.
    static const std::vector<MlxTtsModel> table = {
        {"kokoro-82m", "mlx_kokoro", "mlx-community/Kokoro-82M-bf16", {"Kokoro-82M-bf16"}},
        {"chatterbox", "mlx_chatterbox", "mlx-community/chatterbox-fp16", {"Chatterbox-fp16"}},
        {"qwen3-tts-0.6b-4bit",
         "mlx_qwen3tts",
         "mlx-community/Qwen3-TTS-12Hz-0.6B-Base-4bit",
         {"Qwen3-TTS-12Hz-0.6B-Base-4bit"},
         true},
        {"qwen3-tts-1.7b",
         "mlx_qwen3tts",
         "mlx-community/Qwen3-TTS-12Hz-1.7B-VoiceDesign-bf16",
         {"Qwen3-TTS-1.7B-VoiceDesign-bf16"},
         true},
        {"dia-1.6b", "mlx_dia", "mlx-community/Dia-1.6B-fp16", {"Dia-1.6B-fp16"}},
        {"csm-1b", "mlx_csm", "mlx-community/csm-1b", {"CSM-1B"}, true},
        {"spark-tts-0.5b",
         "mlx_spark",
         "mlx-community/Spark-TTS-0.5B-bf16",
         {"Spark-TTS-0.5B-bf16"}},
        {"outetts-1b-4bit",
         "mlx_oute",
         "mlx-community/Llama-OuteTTS-1.0-1B-4bit",
         {"Llama-OuteTTS-1.0-1B-4bit"},
         true},
        {"ming-omni-0.5b",
         "mlx_ming_omni",
         "mlx-community/Ming-omni-tts-0.5B-4bit",
         {"Ming-omni-tts-0.5B-4bit", "Ming-omni-tts-0.5B-bf16"},
         true},
        {"kugel-audio-7b", "mlx_kugel", "kugelaudio/kugelaudio-0-open", {"kugelaudio-0-open"}},
        {"bark-small", "mlx_bark", "mlx-community/bark-small", {"bark-small"}},
        {"fish-audio-s2-pro",
         "mlx_fish_audio",
         "mlx-community/fish-audio-s2-pro-bf16",
         {"fish-audio-s2-pro-bf16"},
         true},
        {"lfm2-5-audio-1-5b",
         "mlx_lfm_audio",
         "mlx-community/LFM2.5-Audio-1.5B-bf16",
         {"LFM2.5-Audio-1.5B-bf16"}},
        {"pocket-tts", "mlx_pocket_tts", "mlx-community/pocket-tts", {"pocket-tts"}, true},
        {"voxcpm2-4bit", "mlx_voxcpm", "mlx-community/VoxCPM2-4bit", {"VoxCPM2-4bit"}, true},
        {"pocket-tts-4bit",
         "mlx_pocket_tts",
         "mlx-community/pocket-tts-4bit",
         {"pocket-tts-4bit"},
         true},
        {"pocket-tts-8bit",
         "mlx_pocket_tts",
         "mlx-community/pocket-tts-8bit",
         {"pocket-tts-8bit"},
         true},
        {"voxtral-tts-4b",
         "mlx_voxtral_tts",
         "mlx-community/Voxtral-4B-TTS-2603-mlx-bf16",
         {"Voxtral-4B-TTS-2603-mlx-bf16", "Voxtral-TTS-4B-MLX-6bit"}},
        {"longcat-audiodit-1b-4bit",
         "mlx_longcat_audiodit",
         "mlx-community/LongCat-AudioDiT-1B-4bit",
         {"LongCat-AudioDiT-1B-4bit"},
         true},
        {"longcat-audiodit-1b-bf16",
         "mlx_longcat_audiodit",
         "mlx-community/LongCat-AudioDiT-1B-bf16",
         {"LongCat-AudioDiT-1B-bf16"},
         true},
        {"longcat-audiodit-3-5b-4bit",
         "mlx_longcat_audiodit",
         "mlx-community/LongCat-AudioDiT-3.5B-4bit",
         {"LongCat-AudioDiT-3.5B-4bit"},
         true},
        {"soprano-80m-4bit", "mlx_soprano", "mlx-community/Soprano-80M-4bit", {"Soprano-80M-4bit"}},
        {"soprano-1-1-80m-bf16",
         "mlx_soprano",
         "mlx-community/Soprano-1.1-80M-bf16",
         {"Soprano-1.1-80M-bf16"}},
        {"melotts-english",
         "mlx_melotts",
         "mlx-community/MeloTTS-English-MLX",
         {"MeloTTS-English-MLX"}},
        {"higgs-audio-v2-3b-q6",
         "mlx_higgs_audio",
         "mlx-community/higgs-audio-v2-3B-mlx-q6",
         {"higgs-audio-v2-3B-mlx-q6"},
         true},
        {"higgs-audio-v2-3b-q8",
         "mlx_higgs_audio",
         "mlx-community/higgs-audio-v2-3B-mlx-q8",
         {"higgs-audio-v2-3B-mlx-q8"},
         true},
        {"moss-tts-nano-100m",
         "mlx_moss_tts",
         "mlx-community/MOSS-TTS-Nano-100M",
         {"MOSS-TTS-Nano-100M"},
         true},
        {"irodori-tts-500m-v2-4bit",
         "mlx_irodori_tts",
         "mlx-community/Irodori-TTS-500M-v2-4bit",
         {"Irodori-TTS-500M-v2-4bit"},
         true},
        {"indextts-1-5", "mlx_indextts", "mlx-community/IndexTTS-1.5", {"IndexTTS-1.5"}, true},
        {"omnivoice", "mlx_omnivoice", "k2-fsa/OmniVoice", {"OmniVoice", "OmniVoice-bf16"}, true},
        {"vibevoice-realtime-0-5b-4bit-mlx",
         "mlx_vibevoice",
         "mlx-community/VibeVoice-Realtime-0.5B-4bit",
         {"VibeVoice-Realtime-0.5B-4bit"}},
        {"qwen3-tts-1.7b-base-8bit",
         "mlx_qwen3tts",
         "mlx-community/Qwen3-TTS-12Hz-1.7B-Base-8bit",
         {"Qwen3-TTS-12Hz-1.7B-Base-8bit"},
         true},
        {"dia-1.6b-4bit", "mlx_dia", "mlx-community/Dia-1.6B-4bit", {"Dia-1.6B-4bit"}},
        {"csm-1b-8bit", "mlx_csm", "mlx-community/csm-1b-8bit", {"csm-1b-8bit"}, true},
        {"spark-tts-0.5b-4-6bit",
         "mlx_spark",
         "mlx-community/Spark-TTS-0.5B-4-6bit",
         {"Spark-TTS-0.5B-4-6bit"}},
        {"voxcpm2-8bit", "mlx_voxcpm", "mlx-community/VoxCPM2-8bit", {"VoxCPM2-8bit"}, true},
        {"voxcpm2-bf16", "mlx_voxcpm", "mlx-community/VoxCPM2-bf16", {"VoxCPM2-bf16"}, true},
        {"voxtral-tts-4b-4bit",
         "mlx_voxtral_tts",
         "mlx-community/Voxtral-4B-TTS-2603-mlx-4bit",
         {"Voxtral-4B-TTS-2603-mlx-4bit"}},
        {"fish-audio-s2-pro-8bit",
         "mlx_fish_audio",
         "mlx-community/fish-audio-s2-pro-8bit",
         {"fish-audio-s2-pro-8bit"},
         true},
        {"kitten-tts-nano-0.8",
         "mlx_kitten_tts",
         "mlx-community/kitten-tts-nano-0.8",
         {"kitten-tts-nano-0.8"}},
        {"kitten-tts-micro-0.8",
         "mlx_kitten_tts",
         "mlx-community/kitten-tts-micro-0.8",
         {"kitten-tts-micro-0.8"}},
        {"kitten-tts-mini-0.8",
         "mlx_kitten_tts",
         "mlx-community/kitten-tts-mini-0.8",
         {"kitten-tts-mini-0.8"}},
        {"miso-tts-8bit",
         "mlx_miso_tts",
         "mlx-community/MisoLabs-MisoTTS-8bit",
         {"MisoLabs-MisoTTS-8bit"},
         true},
        {"miso-tts-bf16",
         "mlx_miso_tts",
         "mlx-community/MisoLabs-MisoTTS-bf16",
         {"MisoLabs-MisoTTS-bf16"},
         true},
        {"orpheus-3b-0.1-ft-4bit",
         "mlx_orpheus",
         "mlx-community/orpheus-3b-0.1-ft-4bit",
         {"orpheus-3b-0.1-ft-4bit"}},
        {"zonos2", "mlx_zonos2", "mlx-community/Zyphra-ZONOS2", {"Zyphra-ZONOS2"}, true},
        {"breeze-tts-2-4bit",
         "mlx_breeze_tts",
         "mlx-community/Breeze-TTS-2-mlx-4bit",
         {"Breeze-TTS-2-mlx-4bit"},
         true},
        {"breeze-tts-2-bf16",
         "mlx_breeze_tts",
         "mlx-community/Breeze-TTS-2-mlx",
         {"Breeze-TTS-2-mlx"},
         true},
    };
    return table;
}

// Returns null when no row has the id, so the caller must test the result before using it. The
// pointer refers to a row of the shared table: it must not be deleted, and it may be kept as long
// as the program runs.
const SidecarTtsModel* find_sidecar_tts_model(std::string_view id) {
    const auto& table = sidecar_tts_model_table();
    // The projection compares the id member of each row with the argument by content, not by
    // address, so the view passed in may point anywhere.
    const auto found = std::ranges::find(table, id, &SidecarTtsModel::id);
    return found == table.end() ? nullptr : &*found;
}

// Searches by model id, not provider id: "kokoro-82m" finds a row, "mlx_kokoro" gives null. The
// same pointer rules hold as for find_sidecar_tts_model.
const MlxTtsModel* find_mlx_tts_model(std::string_view model_id) {
    const auto& table = mlx_tts_model_table();
    const auto found = std::ranges::find(table, model_id, &MlxTtsModel::model_id);
    return found == table.end() ? nullptr : &*found;
}

// True as soon as one row carries the provider, however many models it has. A provider becomes
// known here through its first row in the table, and resolve_tts_engine then sends it to the MLX
// engine without further registration.
bool is_mlx_tts_provider(std::string_view provider_id) {
    // The table function is called twice, but both calls return a reference to the same static
    // vector, so the iterators may be compared.
    return std::ranges::find(mlx_tts_model_table(), provider_id, &MlxTtsModel::provider_id) !=
           mlx_tts_model_table().end();
}

// The id alone does not say which table matched: "ResembleAI/chatterbox" and
// "mlx-community/chatterbox-fp16" both give "chatterbox".
std::optional<std::string> sidecar_model_id_for_repo(std::string_view repo_id) {
    for (const auto& model : sidecar_tts_model_table()) {
        if (same_repo(model.repo_id, repo_id)) {
            // Copied into a string because the caller receives a value of its own, not a view into
            // the table.
            return std::string(model.id);
        }
    }
    // Reached when no runtime row matched. No repository stands in both tables at present; if one
    // were added to both, the runtime row would win.
    for (const auto& model : mlx_tts_model_table()) {
        if (same_repo(model.repo_id, repo_id)) {
            return std::string(model.model_id);
        }
    }
    // An unknown repository is an ordinary outcome, told apart from a match by the empty optional
    // and not by an empty id.
    return std::nullopt;
}

}  // namespace wim_dax::tts
