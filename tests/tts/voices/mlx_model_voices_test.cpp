// The voices of the MLX speech model in force, from its installed folder.
#include "tts/voices/mlx_model_voices.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "settings/field/selected_tts_model_id.h"
#include "settings/field/selected_tts_provider_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Clears the presets and the active preset, because an active one would take precedence over the
// selected provider and model. With no model given, the provider alone decides which model is in
// force.
settings::SettingsCopy mlx_settings(std::string provider, std::optional<std::string> model = {}) {
    settings::SettingsCopy copy;
    auto& s = *copy;
    settings::field::tts_voice_presets(s).clear();
    settings::field::tts_active_preset_id(s).reset();
    settings::field::selected_tts_provider_id(s) = std::move(provider);
    settings::field::selected_tts_model_id(s) = std::move(model);
    return copy;
}

// The installed folder of the model with `config.json`, written with `config`, and its weights.
fs::path install(const settings::AppSettings& s, std::string_view model_id,
                 const std::string& config = "{}") {
    // The model id must be in the model table: the lookup's result is dereferenced unchecked.
    const auto dir = mlx_tts_model_dir(s, *find_mlx_tts_model(model_id)).value();
    fs::create_directories(dir);
    std::ofstream(dir / "config.json") << config;
    std::ofstream(dir / "model.safetensors") << "weights";
    return dir;
}

// Creates the parent folders first; a stream opened in a missing folder would write nothing, and
// without saying so.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Gives the first row of the provider, or null if it has none. The pointer leads into the table
// itself and is not a copy.
const MlxTtsModel* find_mlx_tts_model_for(std::string_view provider) {
    const auto& table = mlx_tts_model_table();
    const auto row = std::ranges::find(table, provider, &MlxTtsModel::provider_id);
    return row == table.end() ? nullptr : &*row;
}

std::vector<std::string> ids(const std::vector<VoiceInfo>& voices) {
    std::vector<std::string> out;
    for (const auto& voice : voices) {
        out.push_back(voice.id);
    }
    return out;
}

TEST(MlxModelVoices, LabelsComeFromTheIdAfterItsFirstUnderscore) {
    // Everything up to the first underscore is dropped and each further one separates words. Empty
    // words vanish, so "___" gives an empty label and "x__émile" gives "Émile". An id without an
    // underscore is used whole. The first letter is raised even beyond ASCII, and the rest of the
    // word stays as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"af_sample", "Sample"}, {"am_alpha_beta", "Alpha Beta"}, {"tara", "Tara"}, {"___", ""},
        {"x__émile", "Émile"},   {"bf_straße", "Straße"},
    };
    for (const auto& [id, label] : cases) {
        EXPECT_EQ(voice_label_from_id(id), label) << id;
    }
}

TEST(MlxModelVoices, KokoroVoiceFilesSortedByLabel) {
    test::TempHome home;
    const auto copy = mlx_settings("mlx_kokoro");
    const auto& s = *copy;
    const auto dir =
        install(s, "kokoro-82m", R"({"multimodal":{"audio_tokenizer_args":{"voice":{"cfg":1}}}})");
    // The extension is matched without regard to case, so "bf_alpha.PT" counts. The text file does
    // not, nor does ".pt", which has no name before the dot to serve as an id.
    for (const auto* name : {"af_zeta.pt", "bf_alpha.PT", "readme.txt", ".pt"}) {
        touch(dir / "voices" / name);
    }
    const auto voices = builtin_model_voices(s);
    // Alpha comes before Zeta although "af_zeta" is the smaller id, so the order is by label. The
    // first letter of the id gives the locale: a for en-US, b for en-GB. The voice "cfg" of the
    // configuration is missing because voice files, when there are any, replace it.
    EXPECT_EQ(voices, (std::vector<VoiceInfo>{
                          {"bf_alpha", "Alpha", "en-GB", TtsEngineKind::MlxNative, true, true},
                          {"af_zeta", "Zeta", "en-US", TtsEngineKind::MlxNative, true, true}}));
}

TEST(MlxModelVoices, WithoutVoiceFilesTheConfigurationNamesThem) {
    test::TempHome home;
    const auto copy = mlx_settings("mlx_kokoro");
    const auto& s = *copy;
    const auto dir =
        install(s, "kokoro-82m",
                R"({"multimodal":{"audio_tokenizer_args":{"voice":{"zf_b":{},"af_a":{}}}}})");
    // A second configuration file whose voices are merged with those of config.json; "af_a" is in
    // both and must be listed once.
    std::ofstream(dir / "params.json")
        << R"({"multimodal":{"audio_tokenizer_args":{"voice":{"af_a":{},"bm_c":{}}}}})";
    fs::create_directories(dir / "voices");  // empty: the configuration speaks
    const auto voices = builtin_model_voices(s);
    // Here the order is by id: the labels are A, C and B, so sorting by label would put "zf_b"
    // second.
    EXPECT_EQ(ids(voices), (std::vector<std::string>{"af_a", "bm_c", "zf_b"}));
    EXPECT_EQ(voices[2].locale, "zh-CN");
    EXPECT_EQ(voices[1].label, "C");
}

TEST(MlxModelVoices, FixedSpeakerSetsWhateverIsOnDisk) {
    test::TempHome home;
    // Nothing is installed in this home, yet the voices are there. Their order is fixed and not
    // alphabetical, with "tara" first.
    auto orpheus = builtin_model_voices(*mlx_settings("mlx_orpheus"));
    EXPECT_EQ(ids(orpheus), (std::vector<std::string>{"tara", "leah", "jess", "leo", "dan", "mia",
                                                      "zac", "zoe"}));
    EXPECT_EQ(orpheus[0].label, "Tara");
    EXPECT_EQ(orpheus[0].locale, "en-US");
    const auto breeze = builtin_model_voices(*mlx_settings("mlx_breeze_tts"));
    // Checked before the indexing below, which reaches up to element 9.
    ASSERT_EQ(breeze.size(), 10u);
    EXPECT_EQ(breeze[0].label, "Speaker S0 (Default)");
    EXPECT_EQ(breeze[1].label, "Speaker S1");
    EXPECT_EQ(breeze[9].id, "S9");
    EXPECT_EQ(breeze[9].locale, "en/zh-TW");
}

TEST(MlxModelVoices, EmbeddedVoiceFilesTakeTheProvidersLocale) {
    test::TempHome home;
    const auto voxtral = find_mlx_tts_model_for("mlx_voxtral_tts");
    ASSERT_TRUE(voxtral);
    const auto copy = mlx_settings("mlx_voxtral_tts");
    const auto& s = *copy;
    // The model id comes from the table, so the test does not depend on which Voxtral model is
    // listed there.
    const auto dir = install(s, voxtral->model_id);
    for (const auto* name : {"fr_one.safetensors", "neutral_two.BIN", "xx_three.pt", "skip.txt"}) {
        touch(dir / "voice_embedding" / name);
    }
    const auto voices = builtin_model_voices(s);
    // By label: One, Three, Two.
    ASSERT_EQ(ids(voices), (std::vector<std::string>{"fr_one", "xx_three", "neutral_two"}));
    // The locale follows the part before the underscore: "fr" gives fr-FR and "neutral" gives
    // plain en. An unknown prefix such as "xx" leaves the locale unset but does not drop the
    // voice.
    EXPECT_EQ(voices[0].locale, "fr-FR");
    EXPECT_EQ(voices[1].locale, std::nullopt);
    EXPECT_EQ(voices[2].locale, "en");
}

TEST(MlxModelVoices, ThePresetsModelWinsAndAMissingModelHasNoVoices) {
    test::TempHome home;
    auto copy = mlx_settings("mlx_kokoro", "kokoro-82m");
    auto& s = *copy;
    settings::field::tts_voice_presets(s) = {
        {.id = "p",
         .label = "P",
         .provider_id = "mlx_orpheus",
         .model_id = std::string(find_mlx_tts_model_for("mlx_orpheus")->model_id)}};
    // The preset takes effect only once it is the active one.
    settings::field::tts_active_preset_id(s) = "p";
    // Kokoro is selected but not installed and would give no voices, so a count of eight can only
    // come from the preset.
    EXPECT_EQ(builtin_model_voices(s).size(), 8u);  // the preset's Orpheus model
    // An unknown model in the preset does not end the search: the selected model is used in its
    // place.
    settings::field::tts_voice_presets(s)[0].model_id = "no-such-model";
    EXPECT_TRUE(builtin_model_voices(s).empty());  // the selected Kokoro model, not installed
    // A provider that is not one of the MLX ones has no voices here.
    EXPECT_TRUE(builtin_model_voices(*mlx_settings("system_builtin")).empty());
}

}  // namespace
}  // namespace wim_dax::tts
