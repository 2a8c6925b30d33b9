/*
 * Checks both directions between an enumeration's values and the names under which settings store
 * them, then the JSON shapes from which such a value can be read. The first tests call the name
 * functions directly; the last two go through deserialize_app_settings and so also pin the error
 * texts of the record reader. A name's position in EnumNames<E>::names is the numeric value of its
 * enumerator, and the tests rest on that link.
 */
#include "settings/settings_enums.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings_reader.h"

namespace wim_dax::settings {
namespace {

// Casts each index of the name table to E, so it suits enumerations whose values run from 0
// without gaps in table order. For ModelUnloadTimeout, index 7 gives Sec5 and the name sec5, which
// must lead back to Sec5. An enumerator without a table entry is not visited.
template <SettingsEnum E>
void expect_every_variant_round_trips(const char* type) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto value = static_cast<E>(i);
        EXPECT_EQ(to_stored_name(value), names[i]) << type;
        const auto back = from_stored_name<E>(names[i]);
        // ASSERT leaves this helper before an empty result is dereferenced; the caller still goes
        // on with its next type.
        ASSERT_TRUE(back) << type << " " << names[i];
        EXPECT_EQ(*back, value) << type;
    }
}

TEST(SettingsEnums, EveryVariantMapsToAndFromItsStoredName) {
// The type's name is passed as text so that a failure in the shared helper tells which enumeration
// broke. A new enumeration needs its own line here to be covered.
#define CHECK(E) expect_every_variant_round_trips<E>(#E)
    CHECK(SoundTheme);
    CHECK(AcousticProfile);
    CHECK(TranslationOutputMode);
    CHECK(TranslationRoutePreference);
    CHECK(TranslationBilingualLayout);
    CHECK(TranslationDestinationMode);
    CHECK(SelectionTranslationDestinationMode);
    CHECK(TtsEnginePreference);
    CHECK(TtsAutoReadbackMode);
    CHECK(TtsAutoReadbackScope);
    CHECK(TtsReadbackTextMode);
    CHECK(OverlayPosition);
    CHECK(RecordingOverlayStyle);
    CHECK(LogLevel);
    CHECK(ModelUnloadTimeout);
    CHECK(RecordingRetentionPeriod);
    CHECK(PasteMethod);
    CHECK(ClipboardHandling);
    CHECK(AutoSubmitKey);
    CHECK(ContextCaptureMode);
    CHECK(OcrQualityMode);
    CHECK(ScreenContextOcrEngine);
    CHECK(PostProcessMode);
    CHECK(PostProcessCleanupLevel);
    CHECK(KeyboardImplementation);
    CHECK(TypingTool);
    CHECK(MarkdownExportContentSource);
    CHECK(WatchFolderOutputFormat);
#undef CHECK
}

TEST(SettingsEnums, DeclarationOrderAndSpecialNames) {
    // sec5 stands last of eight names, hence 7. Moving an enumerator without moving its name would
    // pair values with the wrong names.
    EXPECT_EQ(static_cast<int>(ModelUnloadTimeout::Sec5), 7);
    EXPECT_EQ(static_cast<int>(ModelUnloadTimeout::Never), 0);
    EXPECT_EQ(EnumNames<ModelUnloadTimeout>::names.back(), "sec5");
    EXPECT_EQ(to_stored_name(OverlayPosition::None), "none");
    EXPECT_EQ(to_stored_name(PasteMethod::None), "none");
    EXPECT_EQ(to_stored_name(PasteMethod::CtrlShiftV), "ctrl_shift_v");
    EXPECT_EQ(to_stored_name(KeyboardImplementation::TolvaKeys), "tolva_keys");
}

TEST(SettingsEnums, UnknownNamesGiveTheExactMessage) {
    // Names are matched with their letter case, so Min10 fails although min10 exists. The message
    // quotes the input as given and lists the names in table order.
    EXPECT_EQ(from_stored_name<ModelUnloadTimeout>("Min10").error(),
              "unknown variant `Min10`, expected one of `never`, `immediately`, `min2`, `min5`, "
              "`min10`, `min15`, `hour1`, `sec5`");
    EXPECT_EQ(from_stored_name<RecordingRetentionPeriod>("Never").error(),
              "unknown variant `Never`, expected one of `never`, `preserve_limit`, `days3`, "
              "`weeks2`, `months3`");
    // A table of exactly two names is worded with "or" instead of "one of".
    EXPECT_EQ(from_stored_name<AcousticProfile>("Quiet").error(),
              "unknown variant `Quiet`, expected `normal` or `quiet`");
    EXPECT_EQ(from_stored_name<ClipboardHandling>("").error(),
              "unknown variant ``, expected `dont_modify` or `copy_to_clipboard`");
    // The name auto is refused here but accepted for TypingTool below, because a name is looked up
    // in the table of the requested type alone.
    EXPECT_EQ(from_stored_name<AutoSubmitKey>("auto").error(),
              "unknown variant `auto`, expected one of `enter`, `ctrl_enter`, `cmd_enter`");
    EXPECT_TRUE(from_stored_name<TypingTool>("auto"));
}

// Digits in a string are still a name: the text 3 is an unknown variant, while the JSON number 3
// is read as info in LogLevelReadForms.
TEST(SettingsEnums, LogLevelIgnoresLetterCaseOnly) {
    EXPECT_EQ(log_level_from_name("DEBUG").value(), LogLevel::Debug);
    EXPECT_EQ(log_level_from_name("Info").value(), LogLevel::Info);
    EXPECT_EQ(log_level_from_name("WARN").value(), LogLevel::Warn);
    EXPECT_EQ(log_level_from_name("verbose").error(),
              "unknown variant `verbose`, expected one of `trace`, `debug`, `info`, `warn`, "
              "`error`");
    EXPECT_EQ(log_level_from_name("3").error(),
              "unknown variant `3`, expected one of `trace`, `debug`, `info`, `warn`, `error`");
}

// The JSON forms in which an enumeration is read from the stored value.
TEST(SettingsEnums, ReadFormsOfTheStoredValue) {
    // A value is either a name or an object with one key whose value is null. The key is checked
    // before its value: pop with 0 fails on the 0, while jazz with 0 already fails on the name.
    const struct {
        const char* json;
        const char* expected;  // the sound theme read, or the error
    } cases[] = {
        {R"("pop")", "pop"},
        {R"({"custom":null})", "custom"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"pop":null,"custom":null})", "invalid value: map, expected map with a single key"},
        {R"({"pop":0})", "invalid type: integer `0`, expected unit"},
        {R"({"jazz":0})", "unknown variant `jazz`, expected one of `marimba`, `pop`, `custom`"},
        {R"(3)", "invalid type: integer `3`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
        {R"(["pop"])", "invalid type: sequence, expected string or map"},
        {R"("POP")", "unknown variant `POP`, expected one of `marimba`, `pop`, `custom`"},
    };
    for (const auto& c : cases) {
        // Holds just the three fields a record must have, so that an error can come only from the
        // value added next.
        auto json = nlohmann::json::parse(R"({"bindings":{},"push_to_talk":true,)"
                                          R"("audio_feedback":false})");
        json["sound_theme"] = nlohmann::json::parse(c.json);
        const auto read = deserialize_app_settings(json);
        const std::string got =
            read ? std::string(to_stored_name(read->sound_theme)) : read.error();
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

TEST(SettingsEnums, LogLevelReadForms) {
    // Integers count the levels from 1: 1 is trace, 3 is info, 5 is error. 0 and 6 are out of
    // range and give an invalid value, whereas -1 and 2.0 are refused by type. The one-key object
    // that sound_theme accepts is refused here.
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"("INFO")", "info"},
        {R"("Info")", "info"},
        {R"(3)", "info"},
        {R"(1)", "trace"},
        {R"(5)", "error"},
        {R"(0)", "invalid value: integer `0`, expected 1-5"},
        {R"(6)", "invalid value: integer `6`, expected 1-5"},
        {R"(-1)",
         "invalid type: integer `-1`, expected a string or integer representing log level"},
        {R"(2.0)",
         "invalid type: floating point `2.0`, expected a string or integer representing log level"},
        {R"("3")",
         "unknown variant `3`, expected one of `trace`, `debug`, `info`, `warn`, `error`"},
        {R"({"info":null})",
         "invalid type: map, expected a string or integer representing log level"},
        {R"(true)",
         "invalid type: boolean `true`, expected a string or integer representing log level"},
    };
    for (const auto& c : cases) {
        auto json = nlohmann::json::parse(R"({"bindings":{},"push_to_talk":true,)"
                                          R"("audio_feedback":false})");
        json["log_level"] = nlohmann::json::parse(c.json);
        const auto read = deserialize_app_settings(json);
        const std::string got = read ? std::string(to_stored_name(read->log_level)) : read.error();
        EXPECT_EQ(got, c.expected) << c.json;
    }
}

}  // namespace
}  // namespace wim_dax::settings
