/*
 * Checks the setting declarations against the field table, then the two operations that work by
 * declaration: comparing one named setting between two records, and resetting ranged settings that
 * are out of bounds.
 */
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "settings/app_settings.h"
#include "settings/record_fields.h"
#include "settings/setting_declarations.h"

namespace wim_dax::settings {
namespace {

TEST(SettingDeclarations, NameTheFieldTableKeysInItsOrder) {
    std::vector<std::string_view> declared;
    for (const auto& declaration : setting_declarations()) {
        declared.push_back(declaration.key);
    }
    std::vector<std::string_view> table;
    for (const auto& info : field_infos<AppSettings>()) {
        table.push_back(info.key);
    }
    // Comparing whole lists catches a field added to one side only as well as a different order.
    EXPECT_EQ(declared, table);
    EXPECT_EQ(find_setting_declaration("Tts_rate"), nullptr) << "keys are case-sensitive";
    EXPECT_EQ(find_setting_declaration("no_such_key"), nullptr);
}

TEST(SettingDeclarations, DifferenceIsThatOfTheNamedFieldAlone) {
    const AppSettings before = default_settings();
    AppSettings after = before;
    after.external_script_path = "/usr/bin/true";
    after.tts_rate = 1.5f;
    EXPECT_TRUE(setting_differs("external_script_path", before, after));
    EXPECT_TRUE(setting_differs("tts_rate", before, after));
    EXPECT_FALSE(setting_differs("speech_runtime_path", before, after));
    EXPECT_FALSE(setting_differs("tts_volume", before, after));
    // An unknown key counts as no difference instead of failing, so a misspelled key gives the
    // same answer as an unchanged setting.
    EXPECT_FALSE(setting_differs("no_such_key", before, after));
}

TEST(SettingDeclarations, RangedFieldsOutsideTheirRangeReadAsTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        float rate;
        float volume;
        bool changed;
        float rate_after;
        float volume_after;
    } cases[] = {
        {1.0f, 0.85f, false, 1.0f, 0.85f},  {0.5f, 0.0f, false, 0.5f, 0.0f},
        {2.0f, 1.0f, false, 2.0f, 1.0f},    {0.49f, 0.5f, true, 1.0f, 0.5f},
        {1.5f, 1.01f, true, 1.5f, 0.85f},   {nan, -0.1f, true, 1.0f, 0.85f},
        {infinity, nan, true, 1.0f, 0.85f},
    };
    // A bad value is replaced by the default and not moved to the nearest limit: a rate of 0.49
    // becomes 1.0, not 0.5. Each field is judged alone, so a rate of 1.5 survives next to a volume
    // of 1.01, which becomes 0.85. NaN and infinity count as out of range.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", volume " << c.volume);
        AppSettings s = default_settings();
        s.tts_rate = c.rate;
        s.tts_volume = c.volume;
        AppSettings untouched = s;
        EXPECT_EQ(normalize_declared_ranges(s), c.changed);
        EXPECT_EQ(s.tts_rate, c.rate_after);
        EXPECT_EQ(s.tts_volume, c.volume_after);
        // Both records get the same rate and volume so that the comparison covers the remaining
        // fields. This is also needed for the NaN cases, since NaN is not equal even to itself.
        s.tts_rate = untouched.tts_rate = 1.0f;
        s.tts_volume = untouched.tts_volume = 1.0f;
        EXPECT_EQ(s, untouched) << "only the ranged fields change";
    }
}

}  // namespace
}  // namespace wim_dax::settings
