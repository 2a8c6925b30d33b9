// The pack installer of a build without speech downloads: a raised cancel flag wins over
// every id.
#include <gtest/gtest.h>

#include "models/speech_services.h"
#include "tts/catalog/table_tts_manager.h"

namespace wim_dax::models {
namespace {

TEST(TtsPackInstall, ARaisedCancelFlagEndsAnyIdAsCancelled) {
    const auto raised = make_cancel_flag();
    raised->store(true);
    // With the flag raised, a pack id and an unknown id get the same answer, so the flag must be
    // looked at before the id. A lowered flag and a null one both count as not cancelled and lead
    // on to the message that names the id.
    const struct {
        const char* id;
        CancelFlag cancel;
        const char* error;
    } cases[] = {
        {"piper-en-us-amy-medium", raised, "Download cancelled."},
        {"no-such-pack", raised, "Download cancelled."},
        {"piper-en-us-amy-medium", make_cancel_flag(),
         "The speech pack or model 'piper-en-us-amy-medium' cannot be installed in this build."},
        {"qwen3-0.6b-base", nullptr,
         "The speech pack or model 'qwen3-0.6b-base' cannot be installed in this build."},
    };
    // The registry is empty; no model is in use while the installer is asked.
    const auto manager =
        tts::catalog::catalogue_free_tts_manager(std::make_shared<models::ModelUsageRegistry>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(manager->install_tts_pack(c.id, c.cancel).error(), c.error);
    }
}

}  // namespace
}  // namespace wim_dax::models
