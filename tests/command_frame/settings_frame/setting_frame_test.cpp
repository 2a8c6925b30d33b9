#include "command_frame/settings_frame/setting_frame.h"

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "command_frame/settings_frame/command_arguments.h"
#include "platform/secrets/memory_secret_store.h"
#include "settings/field/paste_method.h"
#include "settings/field/screen_context_enabled.h"
#include "settings/field/screen_context_idle_threshold_ms.h"
#include "settings/field/screen_context_ocr_engine.h"
#include "settings/field/screen_context_token_budget.h"
#include "settings/settings_copy.h"
#include "support/event_recorder.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace wim_dax::command_frame::settings_frame {
namespace {

using namespace std::chrono_literals;
using settings::AppSettings;
using Result = std::expected<void, std::string>;

class SettingFrame : public ::testing::Test {
protected:
    SettingFrame() {
        settings::read_copy(service_);
        service_.flush();
        events_.clear();
    }

    std::string file_text() {
        service_.flush();
        std::ifstream in(path_);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Three operations written as setting rows are: a clamped number, a strict enumeration
    // and a lenient one, the first two announcing.
    Result change_token_budget(std::uint32_t budget) {
        const std::uint32_t value = clamp_setting<std::uint32_t>(budget, 100, 4000);
        return apply_setting_change(
            service_, events_,
            {.change =
                 [&](AppSettings& s) { settings::field::screen_context_token_budget(s) = value; },
             .announcements = {{"screen_context_token_budget", value}}});
    }

    Result change_ocr_engine(const std::string& engine) {
        auto value = strict_enum_setting<settings::ScreenContextOcrEngine>(
            engine, "Invalid OCR engine '" + engine + "'");
        if (!value) {
            return std::unexpected(value.error());
        }
        apply_setting_change(
            service_, events_,
            {.change =
                 [&](AppSettings& s) { settings::field::screen_context_ocr_engine(s) = *value; },
             .announcements = {{"screen_context_ocr_engine", engine}}});
        return {};
    }

    Result change_paste_method(const std::string& method) {
        const auto value =
            lenient_enum_setting(method, settings::PasteMethod::CtrlV,
                                 "Invalid paste method '" + method + "', defaulting to ctrl_v");
        apply_setting_change(service_, events_, {.change = [&](AppSettings& s) {
                                 settings::field::paste_method(s) = value;
                             }});
        return {};
    }

    wim_dax::test::TempHome home_;
    std::filesystem::path path_ = home_.data_dir() / "settings_store.json";
    wim_dax::test::EventRecorder events_;
    settings::SettingsService service_{{
        .store_path = [this] { return std::expected<std::filesystem::path, std::string>(path_); },
        .secrets = std::make_shared<secrets::MemorySecretStore>(),
        .events = &events_,
        .store_options = {.autosave_delay = 10ms},
    }};
};

TEST_F(SettingFrame, EachKindOfCheck) {
    const struct {
        std::uint32_t given;
        std::uint32_t stored;
    } clamps[] = {{0, 100}, {99, 100}, {100, 100}, {1234, 1234}, {4000, 4000}, {4001, 4000}};
    for (const auto& [given, stored] : clamps) {
        ASSERT_TRUE(change_token_budget(given));
        EXPECT_EQ(settings::field::screen_context_token_budget(service_), stored) << given;
    }

    const struct {
        std::string text;
        std::string error;  // empty: accepted
    } engines[] = {
        {"backup_only", ""},
        {"Backup_Only", "Invalid OCR engine 'Backup_Only'"},
        {" auto", "Invalid OCR engine ' auto'"},
        {"", "Invalid OCR engine ''"},
        {"auto", ""},
    };
    for (const auto& [text, error] : engines) {
        events_.clear();
        const auto changed = change_ocr_engine(text);
        EXPECT_EQ(changed ? "" : changed.error(), error) << text;
        EXPECT_EQ(events_.events().empty(), !error.empty()) << "a refused check writes nothing";
    }
    EXPECT_EQ(settings::field::screen_context_ocr_engine(service_),
              settings::ScreenContextOcrEngine::Auto);

    ASSERT_TRUE(change_paste_method("direct"));
    wim_dax::test::LogCapture logs;
    ASSERT_TRUE(change_paste_method("telepathy"));
    EXPECT_EQ(settings::field::paste_method(service_), settings::PasteMethod::CtrlV);
    EXPECT_EQ(
        logs.count(log::Level::Warn, "Invalid paste method 'telepathy', defaulting to ctrl_v"), 1u);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].target, "wim_dax::shortcut");
}

TEST_F(SettingFrame, TheSameValueIsWrittenAndAnnouncedAgain) {
    ASSERT_TRUE(change_token_budget(800));
    ASSERT_TRUE(change_token_budget(800));
    const nlohmann::json announcement = {{"setting", "screen_context_token_budget"},
                                         {"value", 800}};
    EXPECT_EQ(events_.payloads("settings-changed"),
              (std::vector<nlohmann::json>{nullptr, announcement, nullptr, announcement}));
    EXPECT_NE(file_text().find("\"screen_context_token_budget\": 800"), std::string::npos);
}

TEST_F(SettingFrame, TheSideEffectRunsAfterTheWriteAndAnnouncementsKeepTheirOrder) {
    std::uint32_t seen_by_side_effect = 0;
    apply_setting_change(service_, events_,
                         {.change =
                              [](AppSettings& s) {
                                  settings::field::screen_context_enabled(s) = true;
                                  settings::field::screen_context_idle_threshold_ms(s) = 42;
                              },
                          .side_effect =
                              [&] {
                                  seen_by_side_effect =
                                      settings::field::screen_context_idle_threshold_ms(service_);
                              },
                          .announcements = {{"screen_context_enabled", true},
                                            {"screen_context_idle_threshold_ms", 42}}});
    EXPECT_EQ(seen_by_side_effect, 42u);
    const auto payloads = events_.payloads("settings-changed");
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[1]["setting"], "screen_context_enabled");
    EXPECT_EQ(payloads[2]["setting"], "screen_context_idle_threshold_ms");
}

TEST_F(SettingFrame, BridgeErrorsLeaveTheSettingsFileUntouched) {
    const std::string before = file_text();
    bool ran = false;
    const auto budget = [&](std::uint32_t value) {
        ran = true;
        return change_token_budget(value);
    };
    const struct {
        nlohmann::json arguments;
        std::string error;
    } cases[] = {
        {nlohmann::json::object(),
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "command change_screen_context_token_budget_setting missing required key tokenBudget"},
        {nullptr,
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "command change_screen_context_token_budget_setting missing required key tokenBudget"},
        {{{"tokenBudget", "800"}},
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "invalid type: string \"800\", expected u32"},
        {{{"tokenBudget", -1}},
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "invalid value: integer `-1`, expected u32"},
        {{{"tokenBudget", 1.5}},
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "invalid type: floating point `1.5`, expected u32"},
        {{{"tokenBudget", 5000000000}},
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "invalid value: integer `5000000000`, expected u32"},
        {{{"tokenBudget", true}},
         "invalid args `tokenBudget` for command `change_screen_context_token_budget_setting`: "
         "invalid type: boolean `true`, expected u32"},
    };
    for (const auto& [arguments, error] : cases) {
        const auto answer = run_setting_command<std::uint32_t>(
            "change_screen_context_token_budget_setting", arguments, "tokenBudget", budget);
        ASSERT_FALSE(answer) << arguments;
        EXPECT_EQ(answer.error(), error);
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(events_.events().empty());
    EXPECT_EQ(file_text(), before);

    const auto answer = run_setting_command<std::uint32_t>(
        "change_screen_context_token_budget_setting", {{"tokenBudget", 50}}, "tokenBudget", budget);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, nullptr) << "a setting command answers null";
    EXPECT_NE(file_text(), before);
}

TEST_F(SettingFrame, AChangeTheFileCannotTakeIsInEffectAndItsCommandAnswersWhy) {
    std::filesystem::remove(path_);
    std::filesystem::create_directories(path_ / "occupied");  // the rename fails
    const auto answer = run_setting_command<std::uint32_t>(
        "change_screen_context_token_budget_setting", {{"tokenBudget", 800}}, "tokenBudget",
        [&](std::uint32_t value) { return change_token_budget(value); });
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("The settings could not be saved: Failed to write '" +
                                           path_.string() + "': "))
        << answer.error();
    EXPECT_EQ(settings::field::screen_context_token_budget(service_), 800u);
    const nlohmann::json announcement = {{"setting", "screen_context_token_budget"},
                                         {"value", 800}};
    EXPECT_EQ(events_.payloads("settings-changed"),
              (std::vector<nlohmann::json>{nullptr, announcement}))
        << "windows follow the change in effect";
}

TEST(SettingFrameArguments, EveryValueKind) {
    const nlohmann::json arguments = {{"enabled", false},
                                      {"count", 7},
                                      {"scale", 1.25},
                                      {"path", nullptr},
                                      {"ids", {"a", "b"}},
                                      {"theme", "dark"},
                                      {"words", 18446744073709551615u}};
    EXPECT_EQ(decode_argument<bool>("c", arguments, "enabled"), false);
    EXPECT_EQ(decode_argument<std::uint32_t>("c", arguments, "count"), 7u);
    EXPECT_EQ(decode_argument<std::uint64_t>("c", arguments, "words"), 18446744073709551615u);
    EXPECT_EQ(decode_argument<float>("c", arguments, "scale"), 1.25f);
    EXPECT_EQ(decode_argument<double>("c", arguments, "count"), 7.0);
    EXPECT_EQ(decode_argument<std::optional<std::string>>("c", arguments, "path"), std::nullopt);
    EXPECT_EQ(decode_argument<std::optional<std::string>>("c", arguments, "absent"), std::nullopt);
    EXPECT_EQ(decode_argument<std::optional<std::string>>("c", arguments, "theme"), "dark");
    EXPECT_EQ(decode_argument<std::vector<std::string>>("c", arguments, "ids"),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(decode_argument<std::string>("c", arguments, "count").error(),
              "invalid args `count` for command `c`: invalid type: integer `7`, expected a string");
    EXPECT_EQ(decode_argument<std::vector<std::string>>("c", {{"ids", {"a", 1}}}, "ids").error(),
              "invalid args `ids` for command `c`: invalid type: integer `1`, expected a string");
    EXPECT_EQ(decode_argument<bool>("c", {{"enabled", "true"}}, "enabled").error(),
              "invalid args `enabled` for command `c`: invalid type: string \"true\", expected a "
              "boolean");
}

TEST(SettingFrameArguments, WideNumbersRefuseWhatTheirTypeCannotHold) {
    using nlohmann::json;
    const json arguments = {{"max", 9223372036854775807},
                            {"over", 9223372036854775808u},
                            {"negative", -5},
                            {"half", 1.5},
                            {"widest", 18446744073709551615u},
                            {"odd", 16777217},
                            // 2^60 + 2^36 + 1: over the float's half step, but a double drops
                            // the 1 and lands on the tie, which rounds down.
                            {"near_tie", 1152921573326323713},
                            {"tenth", 0.1}};
    EXPECT_EQ(decode_argument<std::int64_t>("c", arguments, "max"), 9223372036854775807);
    EXPECT_EQ(decode_argument<std::int64_t>("c", arguments, "negative"), -5);
    EXPECT_EQ(decode_argument<std::int64_t>("c", arguments, "over").error(),
              "invalid args `over` for command `c`: invalid value: integer "
              "`9223372036854775808`, expected i64");
    EXPECT_EQ(decode_argument<std::int64_t>("c", arguments, "half").error(),
              "invalid args `half` for command `c`: invalid type: floating point `1.5`, "
              "expected i64");
    EXPECT_EQ(decode_argument<std::size_t>("c", arguments, "widest"), 18446744073709551615u);
    EXPECT_EQ(decode_argument<std::size_t>("c", arguments, "negative").error(),
              "invalid args `negative` for command `c`: invalid value: integer `-5`, expected u64");
    // Each number rounded once to the nearest float.
    EXPECT_EQ(decode_argument<float>("c", arguments, "odd"), 16777216.0f);
    EXPECT_EQ(decode_argument<float>("c", arguments, "tenth"), 0.1f);
    EXPECT_EQ(decode_argument<float>("c", arguments, "near_tie"), 1152921642045800448.0f);
    EXPECT_EQ(decode_argument<float>("c", arguments, "widest"), 18446744073709551615.0f);
    EXPECT_EQ(decode_argument<float>("c", arguments, "negative"), -5.0f);
    EXPECT_EQ(decode_argument<float>("c", json{{"x", "1"}}, "x").error(),
              "invalid args `x` for command `c`: invalid type: string \"1\", expected f32");
}

TEST(SettingFrameArguments, OptionalIsNoneWithoutAValueAndRequiredNamesTheBody) {
    using nlohmann::json;
    const json bytes = json::binary({1, 2, 3});
    for (const json& body : {json::object(), json{{"path", nullptr}}, json(nullptr),
                             json::array({"x"}), json("text"), bytes}) {
        EXPECT_EQ(decode_argument<std::optional<std::string>>("c", body, "path"), std::nullopt)
            << body.dump();
        EXPECT_EQ(decode_argument<std::optional<std::int64_t>>("c", body, "path"), std::nullopt);
    }
    EXPECT_EQ(decode_argument<std::optional<bool>>("c", json{{"on", "yes"}}, "on").error(),
              "invalid args `on` for command `c`: invalid type: string \"yes\", expected a "
              "boolean");
    const std::string missing =
        "invalid args `path` for command `c`: command c missing required key path";
    for (const json& body : {json::object(), json(nullptr), json::array({"x"}), json("path")}) {
        EXPECT_EQ(decode_argument<std::string>("c", body, "path").error(), missing) << body.dump();
    }
    EXPECT_EQ(decode_argument<std::string>("c", bytes, "path").error(),
              "invalid args `path` for command `c`: command c expected a value for key path but "
              "the IPC call used a bytes payload");
    EXPECT_EQ(state_not_managed("get_available_models", "modelManager"),
              "state not managed for field `modelManager` on command `get_available_models`");
}

TEST(SettingFrameArguments, RecordsAreReadByTheSettingsReader) {
    using nlohmann::json;
    const json rule = {{"id", "r1"},
                       {"name", "Mail"},
                       {"enabled", true},
                       {"priority", 20},
                       {"matchers", json::object()},
                       {"overrides", json::object()}};
    const auto read =
        decode_argument<settings::WriteRule>("upsert_write_rule", {{"rule", rule}}, "rule");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->id, "r1");
    EXPECT_EQ(read->priority, 20);
    const auto wrong =
        decode_argument<settings::WriteRule>("upsert_write_rule", {{"rule", {{"id", 5}}}}, "rule");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(
        wrong.error().rfind("invalid args `rule` for command `upsert_write_rule`: invalid type: "
                            "integer `5`, expected a string",
                            0),
        0u)
        << wrong.error();
}

TEST_F(SettingFrame, ConcurrentOperationsNeverLoseEachOthersChange) {
    const auto start = settings::read_copy(service_);
    const auto bump = [&](SettingField<std::uint32_t> field) {
        for (int i = 0; i < 100; ++i) {
            update_settings(service_, [&](AppSettings& s) { ++field(s); });
        }
    };
    std::thread budget([&] { bump(settings::field::screen_context_token_budget); });
    std::thread idle([&] { bump(settings::field::screen_context_idle_threshold_ms); });
    budget.join();
    idle.join();
    const auto end = settings::read_copy(service_);
    EXPECT_EQ(settings::field::screen_context_token_budget(*end),
              settings::field::screen_context_token_budget(*start) + 100);
    EXPECT_EQ(settings::field::screen_context_idle_threshold_ms(*end),
              settings::field::screen_context_idle_threshold_ms(*start) + 100);
}

}  // namespace
}  // namespace wim_dax::command_frame::settings_frame
