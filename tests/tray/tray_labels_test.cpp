// The lookup of the tray labels for a language code.
#include <gtest/gtest.h>

#include "tray/tray_i18n.h"

namespace wim_dax {
namespace {

using tray::tray_menu_labels;

struct LookupCase {
    const char* code;
    const char* table_row;  // the row whose labels it must give

    friend void PrintTo(const LookupCase& c, std::ostream* out) { *out << "'" << c.code << "'"; }
};

class TrayLabels : public ::testing::TestWithParam<LookupCase> {};

// Both sides run the same lookup, so a pass shows that two codes agree, not which texts come back;
// RowsHoldTheirOwnTexts pins those.
TEST_P(TrayLabels, TheCodeSelectsItsRow) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(tray_menu_labels(c.code), tray_menu_labels(c.table_row)) << "code '" << c.code << "'";
}

// What follows "-" or "_" is dropped when the full code has no row: "pt-BR" and "pt_PT" both give
// "pt". A code with no row at all, such as "sv", gives English. "De" shows that case counts, as it
// gets English and not German; "EN" alone could not show it, since the fallback is English too.
INSTANTIATE_TEST_SUITE_P(Codes, TrayLabels,
                         ::testing::Values(LookupCase{"zh-Hant", "zh"}, LookupCase{"zh_CN", "zh"},
                                           LookupCase{"pt-BR", "pt"}, LookupCase{"pt_PT", "pt"},
                                           LookupCase{"de-AT", "de"}, LookupCase{"EN", "en"},
                                           LookupCase{"De", "en"}, LookupCase{"", "en"},
                                           LookupCase{"sv", "en"}, LookupCase{"xx", "en"}));

TEST(TrayLabels, RowsHoldTheirOwnTexts) {
    const auto traditional = tray_menu_labels("zh-TW");
    EXPECT_EQ(traditional.start_recording, "開始錄音");
    // Unlike "zh-Hant" in the cases above, "zh-TW" has a row of its own.
    EXPECT_NE(traditional, tray_menu_labels("zh"));
    EXPECT_EQ(tray_menu_labels("zh").start_recording, "开始录音");
    const auto english = tray_menu_labels("en");
    // The initializer is positional, so the nine texts must stand in the order in which TrayLabels
    // declares its fields.
    EXPECT_EQ(english,
              (tray::TrayLabels{"Cancel", "Copy Last Transcript", "Dictate", "Listen", "Quit",
                                "Refine", "Settings", "Speak Selected", "Start Recording"}));
    EXPECT_EQ(tray_menu_labels("es").quit, "dejar de fumar");
    EXPECT_EQ(tray_menu_labels("cs").dictate, "diktovat") << "lower case as the table has it";
    EXPECT_EQ(tray_menu_labels("fr").start_recording, "Commencer l'enregistrement");
}

}  // namespace
}  // namespace wim_dax
