// Removing downloaded speech models: refusals, the folder of each model form, links and ids
// that must not reach outside their folder.
#include "tts/model_platform/tts_model_deletion.h"

#include <gtest/gtest.h>

#include "models/tts_fixture.h"
#include "settings/field/selected_tts_model_id.h"
#include "settings/field/tts_active_preset_id.h"
#include "settings/field/tts_voice_presets.h"
#include "settings/settings_copy.h"

namespace wim_dax::models {
namespace {

namespace fs = std::filesystem;
using story_studio::StoryRenderJobStatus;

// Deletes speech models in a temporary store and checks the model's folder, the voice presets that
// name the model, and the text of a refusal. SetUp stores two presets: p1 uses owner/name, and p2,
// the active one, uses the Kokoro model. A successful deletion drops the presets of its model,
// while a refusal must leave folder and presets alone. place() makes a folder with one file, so a
// folder that was emptied but not removed is noticed too.
class TtsModelDeletion : public ::testing::Test {
protected:
    // Writes the preset list as a whole, so a test can call it again to bring back presets that a
    // deletion dropped.
    void SetUp() override {
        auto s = settings::read_copy(fixture_.settings());
        settings::field::tts_voice_presets(*s) = {
            {.id = "p1", .provider_id = "local_sidecar_api", .model_id = "owner/name"},
            {.id = "p2", .provider_id = "kokoro", .model_id = "kokoro-82m-v1.0"}};
        settings::field::tts_active_preset_id(*s) = "p2";
        settings::write_copy(fixture_.settings(), s);
    }
    // A folder with one file in it.
    fs::path place(const fs::path& folder) {
        testing::write_text(folder / "weights.bin", "w");
        return folder;
    }
    std::vector<std::string> preset_ids() {
        std::vector<std::string> ids;
        for (const auto& p : settings::field::tts_voice_presets(fixture_.settings())) {
            ids.push_back(p.id);
        }
        return ids;
    }
    fs::path tts() const { return fixture_.tts_dir(); }

    testing::TtsFixture fixture_;
};

TEST_F(TtsModelDeletion, AModelInUseStaysUntilItsLastUseEnds) {
    // The Hub folder is the id with its slash turned into an underscore, directly inside the Hub
    // store.
    const auto folder = place(fixture_.hf_store() / "owner_name");
    fixture_.tts->model_usage().register_model_usage("owner/name");
    const auto refused = tts::delete_tts_hf_model(fixture_.services(), "owner/name");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "The speech model 'owner/name' is currently being used. Try deleting it again after "
              "playback, rendering, or voice conversion finishes.");
    // The refusal has to come before the first change: the file is still there, and so is p1, the
    // preset of this model.
    EXPECT_TRUE(fs::exists(folder / "weights.bin"));
    EXPECT_EQ(preset_ids(), (std::vector<std::string>{"p1", "p2"}));

    // The same call succeeds once the use is released, and p1 goes together with the folder.
    fixture_.tts->model_usage().release_model_usage("owner/name");
    ASSERT_TRUE(tts::delete_tts_hf_model(fixture_.services(), "owner/name"));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(preset_ids(), std::vector<std::string>{"p2"});
}

TEST_F(TtsModelDeletion, OnlyPendingRendersOfItsPresetsBlockIt) {
    const struct {
        StoryRenderJobStatus status;
        bool blocks;
    } cases[] = {
        {StoryRenderJobStatus::Queued, true},     {StoryRenderJobStatus::Rendering, true},
        {StoryRenderJobStatus::Assembling, true}, {StoryRenderJobStatus::Completed, false},
        {StoryRenderJobStatus::Failed, false},    {StoryRenderJobStatus::Cancelled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // An earlier case that was not blocked has already dropped p1, so the presets are written
        // anew for each status.
        SetUp();
        story_studio::StoryRenderQueue queue;
        // This render speaks with p2, which belongs to another model. It must not block the
        // deletion by itself, nor end the search before the second render is looked at.
        queue.push({.request = {.render_id = "other", .cast = {{"Narrator", "p2"}}}});
        // The preset that matters is in the second cast entry and has spaces around it, so the
        // whole cast must be searched and the ids trimmed before they are compared.
        queue.push({.request = {.render_id = "story",
                                .cast = {{"Hero", "unrelated"}, {"Villain", " p1 "}}},
                    .status = c.status});
        fixture_.services().pending_render_use = story_studio::pending_render_use(queue);
        const auto result = tts::delete_tts_model_files(fixture_.services(), "owner/name");
        // No folder was made for owner/name here, so the unblocked cases also show that a model
        // without files on disk can be deleted.
        EXPECT_EQ(result.has_value(), !c.blocks);
        if (c.blocks) {
            EXPECT_EQ(result.error(),
                      "The speech model 'owner/name' is referenced by a queued or running Studio "
                      "render. Cancel or wait for the render before deleting it.");
            EXPECT_EQ(preset_ids(), (std::vector<std::string>{"p1", "p2"}));
        }
        // Set back to the fixture's own queue before the local one is destroyed, because the
        // services outlive this pass of the loop.
        fixture_.services().pending_render_use = story_studio::pending_render_use(fixture_.queue);
    }
}

TEST_F(TtsModelDeletion, EachModelFormRemovesItsOwnFolder) {
    const fs::path store = tts() / "store";
    // The id with a slash maps to a folder in the Hub store and the last one to a pack folder of
    // its own name. The others have folders that cannot be worked out from the id:
    // lfm2-5-audio-1-5b-q4-0, for example, lives in lfm-audio-gguf.
    const struct {
        std::string id;
        fs::path folder;
    } cases[] = {
        {"owner/name", store / "hf" / "owner_name"},
        {"vibevoice-realtime-0-5b-4bit-mlx", store / "MLX" / "VibeVoice-Realtime-0.5B-4bit"},
        {"lfm2-5-audio-1-5b-q4-0", store / "lfm-audio-gguf"},
        {"vibevoice-realtime-0-5b", store / "vibevoice"},
        {"xtts-v2", store / "Coqui" / "XTTS"},
        {"vits-piper-en_US-amy", tts() / "packs" / "vits-piper-en_US-amy"},
    };
    // An MLX id has no slash, but a pack of that name is never what it removes.
    const auto decoy = place(tts() / "packs" / "vibevoice-realtime-0-5b-4bit-mlx");
    for (const auto& c : cases) {
        // Made just before its own deletion, so the check that follows cannot pass merely because
        // the folder was never there.
        place(c.folder);
        const auto result = tts::delete_tts_model_files(fixture_.services(), c.id);
        ASSERT_TRUE(result) << c.id << ": " << result.error();
        EXPECT_FALSE(fs::exists(c.folder)) << c.id;
    }
    EXPECT_TRUE(fs::exists(decoy / "weights.bin"));
    // Only the model's own folder goes. The parent folders stay, even when nothing is left in
    // them.
    EXPECT_TRUE(fs::exists(store / "hf"));
    EXPECT_TRUE(fs::exists(store / "Coqui"));
}

TEST_F(TtsModelDeletion, AnIdNamingNothingStillDropsItsPresets) {
    // No folder exists for this id, yet the call succeeds and removes p2.
    ASSERT_TRUE(tts::delete_tts_model_files(fixture_.services(), "kokoro-82m-v1.0"));
    const auto s = settings::read_copy(fixture_.settings());
    EXPECT_EQ(preset_ids(), std::vector<std::string>{"p1"});
    // p2 was the active preset, so the remaining p1 takes its place, and the selected model
    // follows to the model of p1.
    EXPECT_EQ(settings::field::tts_active_preset_id(*s), "p1");
    EXPECT_EQ(settings::field::selected_tts_model_id(*s), "owner/name");
}

TEST_F(TtsModelDeletion, ALinkGoesWithoutItsTargetAndADanglingOneStays) {
    const auto target = place(fixture_.base.harness.home.root() / "elsewhere");
    fs::create_directories(fixture_.hf_store());
    const auto link = fixture_.hf_store() / "owner_name";
    fs::create_directory_symlink(target, link);
    ASSERT_TRUE(tts::delete_tts_model_files(fixture_.services(), "owner/name"));
    // symlink_status looks at the link itself, so this proves that the link is gone whatever its
    // target is.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // Removing through the link would have emptied a folder outside the store.
    EXPECT_TRUE(fs::exists(target / "weights.bin"));

    const auto dangling = tts() / "packs" / "gone-pack";
    fs::create_directories(dangling.parent_path());
    // The target is never created. A link that leads nowhere is treated like a model without
    // files: the call succeeds and touches nothing.
    fs::create_directory_symlink(fixture_.base.harness.home.root() / "missing", dangling);
    ASSERT_TRUE(tts::delete_tts_model_files(fixture_.services(), "gone-pack"));
    // is_symlink does not follow the link, so it holds although the target is missing.
    EXPECT_TRUE(fs::is_symlink(dangling));
}

TEST_F(TtsModelDeletion, IdsThatLeaveTheirFolderAreRefused) {
    // Both folders lie where a careless path would reach: from packs, "." and an empty id lead to
    // packs itself, and ".." leads to the folder that holds packs and store.
    const auto pack = place(tts() / "packs" / "kept-pack");
    const auto sibling = place(tts() / "store" / "kept-store");
    for (const std::string id : {"..", ".", ""}) {
        const auto result = tts::delete_tts_hf_model(fixture_.services(), id);
        ASSERT_FALSE(result) << id;
        // These ids contain no slash, so they are checked as pack ids even when they come in
        // through the Hub call.
        EXPECT_EQ(result.error(), "Invalid TTS pack id '" + id + "'.");
    }
    EXPECT_TRUE(fs::exists(pack / "weights.bin"));
    EXPECT_TRUE(fs::exists(sibling / "weights.bin"));
    EXPECT_EQ(preset_ids(), (std::vector<std::string>{"p1", "p2"}));

    // "x/.." is a repository id: its folder is the plain name "x_.." inside the Hub store.
    const auto odd = place(fixture_.hf_store() / "x_..");
    // Read as a path, "x/.." inside the Hub store would be the store itself, and this folder would
    // go with it.
    const auto neighbour = place(fixture_.hf_store() / "owner_name");
    ASSERT_TRUE(tts::delete_tts_model_files(fixture_.services(), "x/.."));
    EXPECT_FALSE(fs::exists(odd));
    EXPECT_TRUE(fs::exists(neighbour / "weights.bin"));
}

}  // namespace
}  // namespace wim_dax::models
