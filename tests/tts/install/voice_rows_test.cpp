// The voice rows of the speech catalogue (the offline voices and the Speech runtime's models)
// against a hub on 127.0.0.1 that serves, at the pinned commit, the voice files that the hub here
// serves: a row offered for download installs from it, and a row that is not offered says why.
#include <gtest/gtest.h>

#include <algorithm>

#include "../packs/pack_fixture.h"
#include "install_fixture.h"
#include "support/real_voice.h"
#include "tts/catalog/catalog_models.h"
#include "tts/install/tts_pack_install.h"
#include "tts/packs/piper_pack.h"
#include "tts/packs/sherpa_runtime.h"
#include "tts/packs/voice_packs.h"
#include "tts/speech_model_tables.h"

namespace wim_dax::tts::install {
namespace {

// Walks the built-in speech catalogue and holds each voice row to one of two outcomes: it installs
// through install_tts_pack from the local hub, or it is unavailable and gives exactly one reason.
// A row counts as a voice row when its id is in the sherpa pack table, or when both its provider
// and its id match an entry of the sidecar model table. The hub address and the runtime folder are
// put in place before the catalogue is built and the installs run.
bool is_voice_row(const models::CatalogModelDescriptor& row) {
    return std::ranges::any_of(
               sherpa_packs(),
               [&](const SherpaPackDefinition& pack) { return pack.id == row.id; }) ||
           std::ranges::any_of(sidecar_tts_model_table(), [&](const SidecarTtsModel& model) {
               return model.family == row.provider_id && model.id == row.id;
           });
}

TEST(VoiceRows, ARowOfferedForDownloadInstallsFromTheHubAndTheOthersSayWhyNot) {
    if (!system_espeak_ng_data())
        GTEST_SKIP() << "espeak-ng's phoneme data is not installed";
    // The table must hold at least one pack with a hub source. The first such pack is the one this
    // test serves.
    const auto& ljspeech =
        *std::ranges::find_if(sherpa_packs(), [](const auto& pack) { return pack.hub; });
    const auto files = test::real_hub_files(*ljspeech.hub);
    ASSERT_TRUE(files) << files.error();
    test::InstallHome fixture;
    test::PinnedHubServer hub(*ljspeech.hub, *files);
    // Sends downloads to the pinned hub. The fixture's own servers must then see no request, which
    // the end of the test checks.
    fixture.home.set_env("WIM_DAX_HF_BASE_URL", hub.base_url());
    test::install_sherpa_stand_in(*sherpa_runtime_dir() / "wrapper");
    const auto context = fixture.context();

    const auto rows =
        catalog::builtin_tts_models(*context.settings, {"system_builtin", "system-default"}, false);
    std::vector<std::string> offered;
    for (const auto& row : rows) {
        if (!is_voice_row(row))
            continue;
        SCOPED_TRACE(row.id);
        if (row.downloadable) {
            offered.push_back(row.id);
            const auto installed = install_tts_pack(context, row.id, {});
            EXPECT_TRUE(installed) << installed.error();
            EXPECT_TRUE(installed_tts_pack_dirs(row.id));
            continue;
        }
        EXPECT_FALSE(row.runnable);
        EXPECT_EQ(row.readiness_status, "unavailable");
        ASSERT_EQ(row.readiness_issues.size(), 1u);
        // A row that cannot be downloaded must not speak of anything happening automatically.
        EXPECT_EQ(row.readiness_issues[0].find("automatically"), std::string::npos)
            << row.readiness_issues[0];
    }
    // Comparing the whole list also keeps the loop from passing when no row is offered, and fails
    // if a second row becomes downloadable without files here to serve it.
    EXPECT_EQ(offered, std::vector<std::string>{std::string(ljspeech.id)});
    EXPECT_TRUE(fixture.hub.requests().empty());
    EXPECT_TRUE(fixture.mirror.requests().empty());
    EXPECT_TRUE(fixture.releases.requests().empty());
    for (const auto& request : hub.server().requests()) {
        EXPECT_NE(request.path.find(ljspeech.hub->repo_id), std::string::npos) << request.path;
    }
}

}  // namespace
}  // namespace wim_dax::tts::install
