#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/app_settings.h"
#include "settings/settings_writer.h"
#include "settings/shortest_float.h"

namespace wim_dax::settings {
namespace {

std::string member_text(const AppSettings& settings, const std::string& key) {
    const std::string text = settings.serialize().value();
    const std::string start = "\"" + key + "\":";
    const std::size_t at = text.find(start);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t from = at + start.size();
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']' || c == ',') {
            if (depth == 0) {
                return text.substr(from, i - from);
            }
            if (c != ',') {
                --depth;
            }
        }
    }
    return text.substr(from);
}

TEST(SettingsTextForm, FloatsAreShortestInTextAndWidenedInTheValue) {
    AppSettings settings = default_settings();
    EXPECT_EQ(member_text(settings, "tts_volume"), "0.85");
    EXPECT_EQ(member_text(settings, "word_correction_threshold"), "0.22");
    EXPECT_EQ(settings_to_json_value(settings).value()["tts_volume"].get<double>(),
              0.8500000238418579);

    settings.tts_rate = std::numeric_limits<float>::infinity();
    settings.word_correction_threshold = std::nan("");
    EXPECT_EQ(member_text(settings, "tts_rate"), "null");
    EXPECT_EQ(member_text(settings, "word_correction_threshold"), "null");
    const auto value = settings_to_json_value(settings).value();
    EXPECT_TRUE(value["tts_rate"].is_null());
    EXPECT_TRUE(value["word_correction_threshold"].is_null());
}

TEST(SettingsTextForm, StringsAreEscapedAsJsonWithUtf8KeptRaw) {
    AppSettings settings = default_settings();
    const struct {
        std::string text;
        const char* written;
    } cases[] = {
        {"line\nquote\"", R"("line\nquote\"")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\x1f", R"("\u001f")"},
        {"\b\f\r\t\\", R"("\b\f\r\t\\")"},
        {"/\x7f", "\"/\x7f\""},
    };
    for (const auto& c : cases) {
        settings.app_theme = c.text;
        EXPECT_EQ(member_text(settings, "app_theme"), c.written);
    }
}

TEST(SettingsTextForm, AbsentOptionalsAreWrittenAsNull) {
    const AppSettings settings = default_settings();
    EXPECT_EQ(member_text(settings, "selected_microphone"), "null");
    EXPECT_EQ(member_text(settings, "markdown_export_dir"), "null");
    EXPECT_EQ(member_text(settings, "write_rules_enabled_override"), "null");
    EXPECT_EQ(settings.serialize().value().find("post_process_api_keys"), std::string::npos);
}

TEST(SettingsTextForm, WriteRuleOverridesWriteAllElevenMembers) {
    WriteRule rule{"r1", "Rule", true, -3, {{"com.example"}, {}}, {}};
    rule.overrides.paste_method = PasteMethod::None;
    EXPECT_EQ(to_json_text(rule),
              R"({"id":"r1","name":"Rule","enabled":true,"priority":-3,)"
              R"("matchers":{"bundle_ids":["com.example"],"url_patterns":[]},)"
              R"("overrides":{"stt_model_id":null,"stt_language":null,)"
              R"("translate_to_english":null,"tone_id":null,"post_process_prompt_id":null,)"
              R"("cleanup_level":null,"auto_submit":null,"paste_method":"none",)"
              R"("append_trailing_space":null,"mute_while_recording":null,)"
              R"("force_post_process":null}})");
}

TEST(SettingsTextForm, InvalidUtf8ExportFolderFailsBothForms) {
    AppSettings settings = default_settings();
    settings.markdown_export_dir = std::filesystem::path("/tmp/\xff\xfe");
    EXPECT_EQ(settings.serialize().error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(settings_to_json_value(settings).error(), "path contains invalid UTF-8 characters");
    settings.markdown_export_dir = std::filesystem::path("/home/me/Notes \xC3\xA9");
    EXPECT_EQ(member_text(settings, "markdown_export_dir"), "\"/home/me/Notes \xC3\xA9\"");
}

TEST(ShortestFloat, LaysOutDigitsLikeTheStoredFiles) {
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {1.0, "1.0"},
        {0.22, "0.22"},
        {-3.5, "-3.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e20, "1e20"},
        {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"},
        {123456.0, "123456.0"},
        {1e16, "1e16"},
        {1234567890123456.0, "1234567890123456.0"},
        {static_cast<double>(0.85f), "0.8500000238418579"},
    };
    for (const auto& c : doubles) {
        EXPECT_EQ(format_shortest(c.value), c.text);
    }
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.85f, "0.85"},     {1.0f, "1.0"},   {0.7f, "0.7"},
        {1.2f, "1.2"},       {1e13f, "1e13"}, {0.00001f, "0.00001"},
        {1e-6f, "0.000001"}, {1e-7f, "1e-7"}, {3.4028235e38f, "3.4028235e38"},
    };
    for (const auto& c : floats) {
        EXPECT_EQ(format_shortest(c.value), c.text);
    }
}

}  // namespace
}  // namespace wim_dax::settings
