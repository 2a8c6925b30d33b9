/*
 * Checks the readiness report at two levels: first the function that builds it from a settings
 * copy and the name of a loaded model, then the route that gathers both from running services. The
 * tables build their settings with one helper, and another flattens a report into its verdict and
 * one string per gate, so that a whole report compares in one step. The verdict follows the worst
 * gate, with blocked above warning and warning above ready. The route test serves twice, without
 * and then with a transcription manager, over the same stored settings.
 */
#include "http_api/readiness_route.h"

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "api_test_server.h"
#include "route_fakes.h"
#include "settings/field/paste_method.h"
#include "settings/field/post_process_enabled.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/selected_model.h"
#include "settings/settings_copy.h"
#include "support/temp_home.h"

namespace wim_dax::http_api {
namespace {

using settings::PasteMethod;
using settings::SettingsCopy;

// The gates as "id state detail" lines, and the verdict.
std::pair<std::string, std::vector<std::string>> judged(const std::string& report) {
    const auto json = nlohmann::json::parse(report);
    std::vector<std::string> gates;
    for (const auto& gate : json["gates"]) {
        // A gate becomes, for example, "stt_model ready base.en is loaded.", so a change in the
        // wording of a detail fails a test just as a change of state does.
        gates.push_back(gate["id"].get<std::string>() + " " + gate["state"].get<std::string>() +
                        " " + gate["detail"].get<std::string>());
    }
    // The gates stay in the order of the report, which makes their order part of what the tests
    // compare.
    return {json["overall"], gates};
}

// Sets the four values the gates are judged by and leaves the rest of the copy as it was
// constructed.
SettingsCopy configured(std::string model, PasteMethod paste, bool refine, bool screen) {
    SettingsCopy settings;
    settings::field::selected_model(*settings) = std::move(model);
    settings::field::paste_method(*settings) = paste;
    settings::field::post_process_enabled(*settings) = refine;
    settings::field::screen_context_enabled(*settings) = screen;
    return settings;
}

TEST(ReadinessRoutes, TheFourGatesJudgeTheSettingsAndTheLoadedModel) {
    // The "no model" and "blank model" rows pass this loaded model too and are still blocked: what
    // counts is the selection, and a selection of three spaces counts as none.
    const std::optional<std::string> loaded = "base.en";
    const struct {
        const char* name;
        SettingsCopy settings;
        std::optional<std::string> loaded;
        const char* overall;
        std::vector<std::string> gates;
    } cases[] = {
        {"all ready",
         configured("base.en", PasteMethod::CtrlV, false, true),
         loaded,
         "ready",
         {"stt_model ready base.en is loaded.", "paste_method ready Paste method: CtrlV",
          "post_processing ready Refine is disabled for the lowest-latency path.",
          "screen_context ready Screen context is enabled."}},
        {"no model",
         configured("", PasteMethod::CtrlV, false, false),
         loaded,
         "blocked",
         {"stt_model blocked No speech model is selected.",
          "paste_method ready Paste method: CtrlV",
          "post_processing ready Refine is disabled for the lowest-latency path.",
          "screen_context ready Screen context is disabled."}},
        {"blank model",
         configured("   ", PasteMethod::None, true, false),
         loaded,
         "blocked",
         {"stt_model blocked No speech model is selected.",
          "paste_method warning Paste method: None",
          "post_processing warning Refine is enabled and may add post-processing latency.",
          "screen_context ready Screen context is disabled."}},
        {"not loaded",
         configured("small", PasteMethod::ShiftInsert, false, false),
         std::nullopt,
         "warning",
         {"stt_model warning small is selected but not loaded.",
          "paste_method ready Paste method: ShiftInsert",
          "post_processing ready Refine is disabled for the lowest-latency path.",
          "screen_context ready Screen context is disabled."}},
        {"another loaded",
         configured("small", PasteMethod::ExternalScript, false, true),
         loaded,
         "warning",
         {"stt_model warning small is selected but not loaded.",
          "paste_method ready Paste method: ExternalScript",
          "post_processing ready Refine is disabled for the lowest-latency path.",
          "screen_context ready Screen context is enabled."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [overall, gates] = judged(readiness_report_json(*c.settings, c.loaded));
        EXPECT_EQ(overall, c.overall);
        EXPECT_EQ(gates, c.gates);
    }
    // In the table above, a "warning" verdict always comes with a warning from the model gate.
    // Here the selected model is the loaded one, so a warning must come from the paste method or
    // from refinement by itself, and screen context being off must not lower the verdict.
    const struct {
        const char* name;
        SettingsCopy settings;
        const char* overall;
    } alone[] = {
        {"paste None alone", configured("base.en", PasteMethod::None, false, true), "warning"},
        {"refine alone", configured("base.en", PasteMethod::Direct, true, false), "warning"},
        {"screen context off", configured("base.en", PasteMethod::CtrlShiftV, false, false),
         "ready"},
    };
    for (const auto& c : alone) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(judged(readiness_report_json(*c.settings, loaded)).first, c.overall);
    }
}

TEST(ReadinessRoutes, TheRouteReadsTheSettingsServiceAndTheTranscriptionManager) {
    wim_dax::test::TempHome home;
    test::ApiTestServer api;
    auto settings = api.settings_in(home.data_dir());
    auto stored = settings::read_copy(*settings);
    // These three values make the paste and refinement gates ready, and screen context is ready
    // whether on or off, so the verdict below depends on the model alone.
    settings::field::selected_model(*stored) = "base.en";
    settings::field::paste_method(*stored) = PasteMethod::CtrlV;
    settings::field::post_process_enabled(*stored) = false;
    (void)settings::write_copy(*settings, stored);
    auto model = std::make_shared<test::LoadedModel>();

    // No transcription manager: the model counts as not loaded.
    api.serve_with(RouteState(api.loopback, settings));
    // Taken before the request and cut to whole milliseconds, so a report made within the same
    // millisecond gives an equal number and passes the comparison below.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto reply = api.call("GET", "/v1/readiness");
    ASSERT_EQ(reply.status, 200);
    // An ordered parse keeps the keys as they were sent. The plain json type sorts them, which
    // would put "gates" ahead of "overall" whatever the route wrote.
    const auto json = nlohmann::ordered_json::parse(reply.body);
    EXPECT_EQ(json.begin().key(), "overall");
    EXPECT_EQ(json["overall"], "warning");
    EXPECT_EQ(json["gates"][0]["detail"], "base.en is selected but not loaded.");
    EXPECT_GE(json["updated_at_ms"].get<std::int64_t>(), before);

    api.serve_with(RouteState(api.loopback, settings, {}, {.transcription = model}));
    // The manager must hold the very model that is selected; being served with a manager does not
    // make the model count as loaded.
    ASSERT_TRUE(model->load_model("base.en").has_value());
    reply = api.call("GET", "/v1/readiness");
    EXPECT_EQ(judged(reply.body).first, "ready");
    // Sent without the token that the calls above rely on.
    EXPECT_EQ(test::send("GET", api.url("/v1/readiness")).status, 401);
}

}  // namespace
}  // namespace wim_dax::http_api
