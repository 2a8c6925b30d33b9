/*
 * Holds generated UUIDs to the version 4 form by reducing the dashed spelling to its 32 hex
 * digits, so that one helper can judge it and the dashless spelling alike.
 */
#include "platform/random/random.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace wim_dax::random {
namespace {

bool is_lower_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Checks the version nibble and the variant bits of a UUID's 32 digits.
void expect_version4(const std::string& digits) {
    ASSERT_EQ(digits.size(), 32u) << digits;
    for (const char c : digits) {
        EXPECT_TRUE(is_lower_hex(c)) << digits;
    }
    EXPECT_EQ(digits[12], '4') << digits;
    // The top two bits of this digit are the variant, binary 10, which leaves 8 (1000) to b (1011)
    // as its four possible values.
    EXPECT_NE(std::string("89ab").find(digits[16]), std::string::npos) << digits;
}

TEST(Random, UuidsHaveTheVersion4Form) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = uuid_v4();
        ASSERT_EQ(id.size(), 36u);
        for (const std::size_t dash : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(id[dash], '-') << id;
        }
        std::string digits = id;
        std::erase(digits, '-');
        expect_version4(digits);
        expect_version4(uuid_v4_simple());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(random_bytes(32).size(), 32u);
}

}  // namespace
}  // namespace wim_dax::random
