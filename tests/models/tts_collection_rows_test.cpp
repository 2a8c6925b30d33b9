// The rows of the verified speech collection: built-in repositories dropped, one row per new
// repository under one provider, and the folder in the store deciding whether it is downloaded.
#include <gtest/gtest.h>

#include "core/storage/storage_paths.h"
#include "model_harness.h"
#include "models/speech_services.h"
#include "support/temp_home.h"
#include "tts/catalog/table_tts_manager.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;

// Starts each test with a catalogue of one row, which belongs to another provider than the
// collection's. The temporary home is declared first, so it exists before the manager is built and
// goes away after it.
class TtsCollectionRows : public ::testing::Test {
protected:
    TtsCollectionRows() {
        home.set_env("WIMDAX_HF_TTS_COLLECTION_SLUG", "");
        // A row the catalogue already has under another provider.
        catalog.models.push_back(
            {.id = "acct/known-voice", .provider_id = "kokoro", .domain = ModelDomain::Tts});
    }
    // Filtering by provider leaves out the row put in by the constructor, so an empty result means
    // the collection added nothing.
    std::vector<std::string> row_ids() const {
        std::vector<std::string> ids;
        for (const auto& model : catalog.models) {
            if (model.provider_id == "local_sidecar_api") {
                ids.push_back(model.id);
            }
        }
        return ids;
    }
    // Tells a provider that was never added (0) from one added once (1) or repeated (2 or more).
    std::size_t collection_providers() const {
        return std::ranges::count(catalog.providers, std::string("local_sidecar_api"),
                                  &ProviderDescriptor::id);
    }

    test::TempHome home;
    std::shared_ptr<TtsManager> manager =
        tts::catalog::catalogue_free_tts_manager(std::make_shared<models::ModelUsageRegistry>());
    DomainCatalog catalog;
};

TEST_F(TtsCollectionRows, KnownAndBuiltInRepositoriesGiveNoRow) {
    // Taken from the table itself, so the test follows the table when its first row changes; the
    // table must not be empty.
    const std::string mlx_repo(tts::mlx_tts_model_table().front().repo_id);
    // The last two names match only after trimming and ignoring case: "ACCT/Known-Voice" has to
    // meet the seeded "acct/known-voice", even though that row has another provider.
    hf_tts_collection_entries(*manager, catalog,
                              {"ResembleAI/chatterbox", "coqui/XTTS-v2", mlx_repo,
                               "  RHASSPY/piper-voices ", "ACCT/Known-Voice"});
    EXPECT_TRUE(row_ids().empty());
    EXPECT_EQ(collection_providers(), 0u);
}

TEST_F(TtsCollectionRows, EachNewRepositoryGetsOneRowUnderOneProvider) {
    const std::vector<std::string> listed{"acct/Parler-Voice", "acct/Parler-Voice",
                                          "ACCT/PARLER-VOICE", "coqui/XTTS-v2"};
    hf_tts_collection_entries(*manager, catalog, listed);
    // Of four names two remain: the exact repeat and the built-in repository drop out, while a new
    // name that differs only in case keeps its own row.
    EXPECT_EQ(row_ids(), (std::vector<std::string>{"acct/Parler-Voice", "ACCT/PARLER-VOICE"}));
    EXPECT_EQ(collection_providers(), 1u);
    // A second pass over the same catalogue must change nothing, neither rows nor providers.
    hf_tts_collection_entries(*manager, catalog, listed);
    EXPECT_EQ(row_ids().size(), 2u);
    EXPECT_EQ(collection_providers(), 1u);
}

TEST_F(TtsCollectionRows, TheStoreFolderDecidesWhetherARowIsDownloaded) {
    const auto store = *core::hf_tts_store_dir();
    // The folder name is the repository id with the slash turned into an underscore. An existing
    // but empty folder still counts as missing.
    fs::create_directories(store / "acct_empty");
    testing::write_text(store / "acct_full" / "model.bin", "x");
    hf_tts_collection_entries(*manager, catalog, {"acct/empty", "acct/full", "acct/absent"});
    // One seeded row and three new ones; the loop below skips the seeded row by reading from index
    // 1.
    ASSERT_EQ(catalog.models.size(), 4u);
    const struct {
        std::string status;
        bool installed;
    } expected[] = {{"missing", false}, {"downloaded", true}, {"missing", false}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& row = catalog.models[i + 1];
        EXPECT_EQ(row.readiness_status, expected[i].status) << row.id;
        EXPECT_EQ(row.installed, expected[i].installed) << row.id;
    }
    // Index 2 is "acct/full". Being downloaded does not make it runnable, so the row is installed
    // and still reports an issue.
    EXPECT_EQ(catalog.models[2].readiness_issues,
              std::vector<std::string>{"acct/full is downloaded, but Wim Dax does not have a "
                                       "runnable local TTS adapter for this generic Hugging Face "
                                       "repo."});
}

}  // namespace
}  // namespace wim_dax::models
