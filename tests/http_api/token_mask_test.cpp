/*
 * Checks how mask_token shortens a token for display: surrounding blanks are dropped, fewer than
 * 32 characters give four dots, and longer tokens show their first and last six. A table covers
 * the lengths and alphabets, and a last test uses a generated token.
 */
#include "http_api/token_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "core/secrets/loopback_token.h"

namespace wim_dax::http_api {
namespace {

std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

TEST(TokenMask, ShowsSixAndSixOnlyFromThirtyTwoCharacters) {
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!?";
    // Length is counted in characters, not bytes: 31 two-byte letters take 62 bytes and still stay
    // hidden, while 17 + 6 + 17 = 40 letters show six whole ones at each end.
    const struct {
        std::string name;
        std::string token;
        std::string masked;
    } cases[] = {
        {"empty", "", "••••"},
        {"blank", " \t\n", "••••"},
        {"12 characters", alphabet.substr(0, 12), "••••"},
        {"13 characters", alphabet.substr(0, 13), "••••"},
        {"31 characters", alphabet.substr(0, 31), "••••"},
        {"32 characters", alphabet.substr(0, 32), "012345…qrstuv"},
        {"64 characters", alphabet, "012345…WXYZ!?"},
        {"blanks around 32", "  " + alphabet.substr(0, 32) + "\t\n", "012345…qrstuv"},
        {"blanks do not count", " " + alphabet.substr(0, 31) + " ", "••••"},
        {"40 letters of two bytes", repeated("é", 17) + "жжжжжж" + repeated("ß", 17),
         "éééééé…ßßßßßß"},
        {"40 letters of three bytes", "一二三四五六" + repeated("語", 28) + "七八九十百千",
         "一二三四五六…七八九十百千"},
        {"31 letters of two bytes", repeated("é", 31), "••••"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_token(c.token), c.masked) << c.name;
    }
}

TEST(TokenMask, TheProgramsOwnTokenShowsItsEnds) {
    const std::string token = core::generate_loopback_token();
    ASSERT_EQ(token.size(), 64u);
    // For 64 characters the last six start at 64 - 6 = 58.
    EXPECT_EQ(mask_token(token), token.substr(0, 6) + "…" + token.substr(58));
}

}  // namespace
}  // namespace wim_dax::http_api
