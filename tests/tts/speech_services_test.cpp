// The built-in speech model tables, the runtime address, the store folders and the usage count.
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "settings/field/tts_model_store_path.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"
#include "tts/speech_model_tables.h"
#include "tts/speech_runtime_url.h"
#include "tts/speech_store.h"

namespace wim_dax::tts {
namespace {

namespace fs = std::filesystem;

// Checks the lookups that turn a repository name, a model id, a runtime address, a pack id or a
// store setting into a table row, a URL or a folder. A repository is sought in the runtime table
// and then in the MLX table, and the first match gives the id. The address comes from an
// environment variable with a local default. Folders are derived from the temporary home unless
// the store setting names another, and unacceptable names or folders come back as errors, not as a
// fallback.
TEST(TtsModelTables, RepositoriesMapToTheFirstBuiltInModel) {
    // Letter case is ignored, but nothing is trimmed: COQUI/xtts-V2 finds its row, while the same
    // repository with a space at the end finds none.
    const struct {
        std::string_view repo;
        std::optional<std::string> id;
    } cases[] = {
        {"COQUI/xtts-V2", "xtts-v2"},
        {"resembleai/chatterbox", "chatterbox"},  // never the multilingual row that shares it
        {"Tavrolin/kokoro", "kokoro-82m-v1.0"},
        {"mlx-community/kokoro-82m-BF16", "kokoro-82m"},  // MLX table after the runtime table
        {"mlx-community/VibeVoice-Realtime-0.5B-4bit", "vibevoice-realtime-0-5b-4bit-mlx"},
        {"coqui/XTTS-v2 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sidecar_model_id_for_repo(c.repo), c.id) << c.repo;
    }
}

TEST(TtsModelTables, LookupsByIdAreExact) {
    // Stops the test when the row is missing, since the next line dereferences it.
    ASSERT_NE(find_sidecar_tts_model("kokoro-82m-v1.0"), nullptr);
    EXPECT_EQ(find_sidecar_tts_model("kokoro-82m-v1.0")->install_folder, "Kokoro");
    EXPECT_EQ(find_sidecar_tts_model("Kokoro-82m-v1.0"), nullptr);
    EXPECT_NE(find_mlx_tts_model("vibevoice-realtime-0-5b-4bit-mlx"), nullptr);
    // The id lacks the ending of the row above, so a match on the beginning of an id is not
    // enough.
    EXPECT_EQ(find_mlx_tts_model("vibevoice-realtime-0-5b"), nullptr);
    EXPECT_TRUE(is_mlx_tts_provider("mlx_kokoro"));
    EXPECT_FALSE(is_mlx_tts_provider("MLX_kokoro"));
    EXPECT_FALSE(is_mlx_tts_provider("local_sidecar_api"));
    std::set<std::string_view> ids;
    for (const auto& row : mlx_tts_model_table()) {
        ids.insert(row.model_id);
    }
    // The set drops repeated ids, so its size falls below the table's as soon as two rows share
    // one.
    EXPECT_EQ(ids.size(), mlx_tts_model_table().size()) << "no two rows share an id";
}

TEST(SpeechRuntimeUrl, RootAndJoinedPathsOfTheConfiguredBase) {
    // Scheme, host and port are kept from the base; its path, query and fragment are dropped. So a
    // base ending in /deep/path still gives /listen/selection, and a path without a leading slash
    // receives one. A base that cannot be parsed gives no address.
    const struct {
        std::optional<std::string> base;
        std::string_view path;
        std::optional<std::string> url;
    } cases[] = {
        {std::nullopt, "/", "http://127.0.0.1:8008/"},
        {std::nullopt, "listen/selection", "http://127.0.0.1:8008/listen/selection"},
        {"http://127.0.0.1:9100/v1/audio/speech?x=1#top", "/", "http://127.0.0.1:9100/"},
        {"http://127.0.0.1:9100/deep/path", "listen/selection",
         "http://127.0.0.1:9100/listen/selection"},
        {"not a url", "/", std::nullopt},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        if (c.base) {
            home.set_env("WIM_DAX_TTS_SIDECAR_URL", *c.base);
        }
        EXPECT_EQ(speech_runtime_url(c.path), c.url) << c.base.value_or("default") << c.path;
    }
}

TEST(SpeechStore, PackIdsMustNameOneFolderOfThePacksFolder) {
    test::TempHome home;
    const fs::path packs = home.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "packs";
    EXPECT_EQ(tts_packs_dir("vits-piper-en_US-amy.low"), packs / "vits-piper-en_US-amy.low");
    // The id becomes a folder name, so it must not be empty, climb with dots or hold a separator
    // of either kind. Spaces are refused too, while the dots, dashes and underscore inside the id
    // above are accepted.
    for (const std::string_view bad : {"..", ".", "", "a/b", "../packs", "a b", "x\\y"}) {
        const auto folder = tts_packs_dir(bad);
        ASSERT_FALSE(folder) << bad;
        EXPECT_EQ(folder.error(), "Invalid TTS pack id '" + std::string(bad) + "'.");
    }
}

TEST(SpeechStore, TheStoreSettingCountsUnlessBlankOrTheOldDefault) {
    test::TempHome home;
    const fs::path fallback = home.data_dir() / "com.tavrolin.wimdax" / "models" / "tts" / "store";
    // A blank setting counts as unset, and the former default below the home folder is mapped to
    // the new one. Other paths are trimmed and used as they are.
    const struct {
        std::optional<std::string> setting;
        fs::path store;
    } cases[] = {
        {std::nullopt, fallback},
        {"  ", fallback},
        {(home.home() / "Apps" / "Models" / "TTS").string(), fallback},
        {" /srv/voices ", "/srv/voices"},
    };
    for (const auto& c : cases) {
        settings::SettingsCopy s_copy;
        settings::AppSettings& s = *s_copy;
        settings::field::tts_model_store_path(s) = c.setting;
        EXPECT_EQ(tts_model_store_dir(s), c.store) << c.setting.value_or("none");
    }
    settings::SettingsCopy s_copy;
    settings::AppSettings& s = *s_copy;
    settings::field::tts_model_store_path(s) = "/srv/voices";
    // The model's own folder is placed below MLX inside the chosen store, not directly in it.
    EXPECT_EQ(mlx_tts_model_dir(s, *find_mlx_tts_model("ming-omni-0.5b")),
              fs::path("/srv/voices/MLX/Ming-omni-tts-0.5B-4bit"));
    // A stored folder that others may change is refused where the store is looked up too.
    settings::field::tts_model_store_path(s) = "/tmp";
    // The chosen store gives an error here instead of the default folder, so the user's setting is
    // not replaced without a word.
    const auto shared = tts_model_store_dir(s);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error(),
              "The folder /tmp is writable by other users, so Wim Dax does not install or read "
              "voices from it.");
}

}  // namespace
}  // namespace wim_dax::tts
